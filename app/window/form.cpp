// The main window: layout, keys, and the button's handler.
#include "app/window/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <exception>

#include "app/window/close_request.h"
#include "platform/ado_codepage.h"
#include "boxes/winuser.h"

namespace {

const QColor clMoneyGreen(192, 220, 192);
const QColor clAqua(0, 255, 255);

// Letting events through costs a few microseconds; more often than this shows nothing more.
constexpr qint64 kPaintThroughMs = 50;

// MS Sans Serif where installed, else the system's sans serif, at a pixel height.
QFont form_font(int pixel_height, bool bold = false) {
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) {
        font.setFamily(QStringLiteral("MS Sans Serif"));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(pixel_height);
    font.setBold(bold);
    return font;
}

// An edit box that does not select its text when it gets the focus (AutoSelect off).
class NoAutoSelectEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *event) override {
        QFocusEvent plain(event->type(), Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&plain);
    }
};

// Labels size themselves to their caption: a fallback font wider than the
// designed one would otherwise cut the caption off.
void fit_caption(QLabel *label) {
    const int caption_width = label->sizeHint().width();
    if (caption_width > label->width())
        label->resize(caption_width, label->height());
}

QLabel *make_label(QWidget *form, const char *name, const char *caption, const QRect &geometry,
                   bool money_green) {
    auto *label = new QLabel(QString::fromUtf8(caption), form);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fit_caption(label);
    if (money_green) {
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, clMoneyGreen);
        label->setPalette(palette);
    }
    return label;
}

QLineEdit *make_edit(QLineEdit *edit, const char *name, const QRect &geometry, int font_height) {
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    edit->setFont(form_font(font_height));
    edit->setFocusPolicy(Qt::StrongFocus);
    return edit;
}

}  // namespace

TForm1::TForm1(const app::Settings &settings, QWidget *parent)
    : QWidget(parent), MainConnect(workflow_.MainConnect), ADO1(workflow_.ADO1), ADO2(workflow_.ADO2) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setFont(form_font(11));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, clMoneyGreen);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);
    move(kLeft, kTop);

    table = make_edit(new NoAutoSelectEdit(this), "table", QRect(24, 72, 81, 24), 13);
    base = make_edit(new QLineEdit(this), "base", QRect(128, 72, 73, 24), 13);
    base->setText(QString::fromUtf8(settings.BaseDefault.value_or("").c_str()));
    Uid = make_edit(new QLineEdit(this), "Uid", QRect(216, 72, 121, 24), 13);
    Uid->setText(QString::fromUtf8(settings.UidDefault.value_or("").c_str()));
    Uid->setEchoMode(QLineEdit::Password);

    Button1 = new QPushButton(QStringLiteral("OK !"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(136, 168, 75, 25);
    Button1->setFocusPolicy(Qt::NoFocus);  // no tab stop: keys never reach it
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    Label1 = make_label(this, "Label1", "   Из  DBF  в   ORACLE  ", QRect(72, 16, 200, 20), true);
    Label1->setFont(form_font(16, true));
    fit_caption(Label1);
    Label2 = make_label(this, "Label2", "  Имя таблицы   ", QRect(24, 56, 83, 13), true);
    Label3 = make_label(this, "Label3", "Имя базы", QRect(136, 56, 51, 13), true);
    Label4 = make_label(this, "Label4", "  Пользователь/пароль ", QRect(216, 56, 123, 13), true);

    where = make_edit(new QLineEdit(this), "where", QRect(24, 120, 313, 21), 11);
    where->setFont(font());
    Label5 = make_label(this, "Label5", "у с л о в и е", QRect(144, 104, 59, 13), false);

    Panel1 = new QLabel(QStringLiteral("Panel1"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(80, 200, 185, 41);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    QPalette aqua = Panel1->palette();
    aqua.setColor(QPalette::Window, clAqua);
    Panel1->setPalette(aqua);
    Panel1->hide();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 152, 313, 9);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    // Tab order 0 to 4 among the controls with a tab stop.
    setTabOrder(table, base);
    setTabOrder(base, Uid);
    setTabOrder(Uid, where);

    qApp->installEventFilter(this);
    table->setFocus();
    close_watch_ = std::make_unique<CloseRequestWatch>(*this, [this] {
        if (loading_) close_requested_ = true;
    });
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

void TForm1::Button1Click() {
    // Paint events get through during a load, input does not; a press that
    // arrives there anyway (a posted or programmatic click) starts nothing.
    if (loading_) return;
    loading_ = true;
    // Exceptions must not cross the event loop: show the message, the window goes on.
    try {
        workflow_.Button1Click();
    } catch (const std::exception &error) {
        MessageBox(error.what(), "VESKAR", MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBox("", "VESKAR", MB_OK | MB_ICONERROR);
    }
    loading_ = false;
    if (close_requested_) close();
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (loading_) {
        close_requested_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    // A key the control ignores travels on to its parents: only its first
    // delivery, to the focused control (or to the form when none is), counts.
    QWidget *focused = QApplication::focusWidget();
    const bool first_delivery = watched == focused || (focused == nullptr && watched == this);
    if (event->type() == QEvent::KeyPress && first_delivery && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        FormKeyDown(static_cast<QKeyEvent *>(event)->key());
    }
    return QWidget::eventFilter(watched, event);  // the key goes on unchanged
}

void TForm1::FormKeyDown(int key) {
    if (key == Qt::Key_Escape) close();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) focus_next_control();
}

void TForm1::focus_next_control() {
    QWidget *current = focusWidget();
    if (current == nullptr) current = this;
    for (QWidget *next = current->nextInFocusChain(); next != current; next = next->nextInFocusChain()) {
        if (next->window() == this && next != this && (next->focusPolicy() & Qt::TabFocus) &&
            next->isVisibleTo(this) && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// The window's texts are Unicode; the workflow takes them as cp1251 bytes.
std::string TForm1::table_text() { return ado::codepage::utf8_to_cp1251(table->text().toStdString()); }
std::string TForm1::base_text() { return ado::codepage::utf8_to_cp1251(base->text().toStdString()); }
std::string TForm1::uid_text() { return ado::codepage::utf8_to_cp1251(Uid->text().toStdString()); }

void TForm1::show_panel(int top, const std::string &caption) {
    Panel1->show();
    Panel1->move(Panel1->x(), top);
    Panel1->setText(QString::fromUtf8(caption.c_str()));
}

void TForm1::hide_panel() { Panel1->hide(); }

void TForm1::repaint() {
    QWidget::repaint();
    let_paint_through(true);
}

void TForm1::show_progress(int position) {
    ProgressBar1->setValue(position);
    ProgressBar1->show();
    let_paint_through(false);
}

void TForm1::move_progress(int position, std::int64_t, std::int64_t) {
    if (position == ProgressBar1->value()) return;
    ProgressBar1->setValue(position);
    let_paint_through(false);
}

void TForm1::let_paint_through(bool always) {
    if (!always && since_paint_through_.isValid() && since_paint_through_.elapsed() < kPaintThroughMs) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    since_paint_through_.start();
}

void TForm1::hide_progress() { ProgressBar1->hide(); }
