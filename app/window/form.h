// The main window TForm1: the inputs, the button "OK !", the status panel and the progress bar.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/load/operator_side.h"
#include "app/load/settings.h"
#include "app/load/workflow.h"

class CloseRequestWatch;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TForm1 : public QWidget, public app::OperatorSide {
    Q_OBJECT

public:
    explicit TForm1(const app::Settings &settings, QWidget *parent = nullptr);
    ~TForm1() override;

private:
    app::Workflow workflow_{*this};

public:
    // The controls are owned by the form, as Qt's children.
    QLineEdit *table;
    QLineEdit *base;
    QLineEdit *Uid;
    QPushButton *Button1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    ado::TADOConnection &MainConnect;
    QLineEdit *where;
    QLabel *Label5;
    ado::TADOQuery &ADO1;
    ado::TADOQuery &ADO2;
    QLabel *Panel1;
    QProgressBar *ProgressBar1;

    // The designed outer size; the client area is what the frame leaves of it.
    static constexpr int kLeft = 210, kTop = 193;
    static constexpr int kClientWidth = 362, kClientHeight = 200;

public slots:
    void Button1Click();

protected:
    // Key preview: the form sees every key before the focused control.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A close request during a load is kept until the load has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void FormKeyDown(int key);
    void focus_next_control();
    // Lets pending paint and expose events through, never input; `always`
    // skips the limit of about 20 times a second kept for the progress bar.
    void let_paint_through(bool always);

    bool loading_ = false;          // a press is running its load
    bool close_requested_ = false;  // the window closes when the load ends
    std::unique_ptr<CloseRequestWatch> close_watch_;  // the window manager's requests during a load
    QElapsedTimer since_paint_through_;

    // app::OperatorSide
    std::string table_text() override;
    std::string base_text() override;
    std::string uid_text() override;
    void show_panel(int top, const std::string &caption) override;
    void hide_panel() override;
    void repaint() override;
    void show_progress(int position) override;
    void move_progress(int position, std::int64_t sent, std::int64_t count) override;
    void hide_progress() override;
};
