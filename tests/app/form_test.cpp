// The window under Qt Test on the offscreen platform: layout, keys, the button, the progress bar,
// reconnecting after a failed connection or changed fields, and what reaches the window during a load.
#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/window/form.h"
#include "tests/app/load_fixture.h"

// The font library keeps its caches for the life of the process and never frees them.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication &application() {
    static int argc = 1;
    static char name[] = "form_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

class FormTest : public apptest::LoadTest {
protected:
    void SetUp() override {
        application();
        LoadTest::SetUp();
        settings_.BaseDefault = "kadry.db";
        settings_.UidDefault = "scott/tiger";
    }

    std::unique_ptr<TForm1> shown_form() {
        auto form = std::make_unique<TForm1>(settings_);
        form->show();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->table->setFocus();
        return form;
    }

    app::Settings settings_;
};

TEST_F(FormTest, ControlsStandWhereDesignedWithTheirTexts) {
    TForm1 form(settings_);
    EXPECT_EQ(form.windowTitle(), "Form1");
    EXPECT_EQ(form.size(), QSize(362, 200));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(192, 220, 192));
    EXPECT_EQ(form.font().pixelSize(), 11);

    const struct {
        QWidget *widget;
        const char *name;
        QRect geometry;
        const char *text;
    } controls[] = {
        {form.Label1, "Label1", {72, 16, 200, 20}, "   Из  DBF  в   ORACLE  "},
        {form.Label2, "Label2", {24, 56, 83, 13}, "  Имя таблицы   "},
        {form.Label3, "Label3", {136, 56, 51, 13}, "Имя базы"},
        {form.Label4, "Label4", {216, 56, 123, 13}, "  Пользователь/пароль "},
        {form.Label5, "Label5", {144, 104, 59, 13}, "у с л о в и е"},
        {form.table, "table", {24, 72, 81, 24}, ""},
        {form.base, "base", {128, 72, 73, 24}, "kadry.db"},
        {form.Uid, "Uid", {216, 72, 121, 24}, "scott/tiger"},
        {form.Button1, "Button1", {136, 168, 75, 25}, "OK !"},
        {form.where, "where", {24, 120, 313, 21}, ""},
        {form.Panel1, "Panel1", {80, 200, 185, 41}, "Panel1"},
        {form.ProgressBar1, "ProgressBar1", {24, 152, 313, 9}, nullptr},
    };
    for (const auto &control : controls) {
        EXPECT_EQ(control.widget->objectName(), control.name);
        QString text;
        if (auto *label = qobject_cast<QLabel *>(control.widget)) {
            // A label keeps its place and height, and grows only to show its whole caption.
            text = label->text();
            EXPECT_EQ(label->pos(), control.geometry.topLeft()) << control.name;
            EXPECT_EQ(label->height(), control.geometry.height()) << control.name;
            EXPECT_EQ(label->width(), std::max(control.geometry.width(), label->sizeHint().width())) << control.name;
        } else {
            EXPECT_EQ(control.widget->geometry(), control.geometry) << control.name;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(control.widget)) text = edit->text();
        if (auto *button = qobject_cast<QPushButton *>(control.widget)) text = button->text();
        if (control.text) {
            EXPECT_EQ(text.toStdString(), control.text) << control.name;
        }
    }
    EXPECT_EQ(form.Label1->font().pixelSize(), 16);
    EXPECT_TRUE(form.Label1->font().bold());
    EXPECT_EQ(form.table->font().pixelSize(), 13);
    EXPECT_EQ(form.Label2->palette().color(QPalette::Window), QColor(192, 220, 192));
    EXPECT_EQ(form.Panel1->palette().color(QPalette::Window), QColor(0, 255, 255));
    EXPECT_EQ(form.Uid->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.Panel1->isHidden());
    EXPECT_TRUE(form.ProgressBar1->isHidden());
    EXPECT_EQ(form.ProgressBar1->minimum(), 0);
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    EXPECT_EQ(form.Button1->focusPolicy(), Qt::NoFocus);
}

TEST_F(FormTest, EnterCyclesTheEditBoxesAndNeverReachesTheButton) {
    auto form = shown_form();
    ASSERT_EQ(QApplication::focusWidget(), form->table);
    QWidget *expected[] = {form->base, form->Uid, form->where, form->table, form->base};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), form->Button1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        EXPECT_NE(QApplication::focusWidget(), form->Button1);
    }
    EXPECT_TRUE(boxes_->boxes.empty());  // Enter never pressed the button
}

TEST_F(FormTest, EscapeClosesTheWindowWithAHalfTypedName) {
    auto form = shown_form();
    QTest::keyClicks(form->table, "KAD");
    QTest::keyClick(form->table, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormTest, ProgressBarIsShownDuringTheLoadAndHiddenAfter) {
    write_table("T", {{"A", 'C', 5}}, {{{"a"}}, {{"b"}}});
    auto form = shown_form();
    bool bar_visible_at_end = false;
    bool panel_visible_at_end = true;
    boxes_->on_box = [&](const winuser::RecorderBackend::Box &) {
        bar_visible_at_end = form->ProgressBar1->isVisible();
        panel_visible_at_end = form->Panel1->isVisible();
    };
    QTest::keyClicks(form->table, "T");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].caption, "MIRTAL");
    EXPECT_TRUE(bar_visible_at_end);
    EXPECT_FALSE(panel_visible_at_end);
    EXPECT_FALSE(form->ProgressBar1->isVisible());
    EXPECT_EQ(apptest::sqlite_rows("kadry.db", "SELECT count(*) FROM T"), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(FormTest, DatabaseErrorIsShownAndTheWindowGoesOn) {
    write_table("T", {{"A", 'C', 5}}, {{{"a"}}});
    settings_.BaseDefault = "/nonexistent-folder/x.db";
    auto form = shown_form();
    QTest::keyClicks(form->table, "T");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].caption, "VESKAR");
    EXPECT_EQ(boxes_->boxes[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_FALSE(boxes_->boxes[0].text.empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Panel1->isVisible());  // the connection failed before step 8
    EXPECT_EQ(form->Panel1->y(), 98);
    EXPECT_EQ(form->Panel1->text().toStdString(), "Соединение с ORACLE");
}

TEST_F(FormTest, AFailedConnectionIsBuiltAnewFromTheFieldsOnTheNextPress) {
    write_table("T", {{"A", 'C', 5}}, {{{"a"}}});
    settings_.BaseDefault = "/nonexistent-folder/x.db";
    auto form = shown_form();
    QTest::keyClicks(form->table, "T");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].flags, MB_OK | MB_ICONERROR);

    form->base->setText("kadry.db");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 2u);
    EXPECT_EQ(boxes_->boxes[1].caption, "MIRTAL") << boxes_->boxes[1].text;
    EXPECT_FALSE(form->Panel1->isVisible());
    EXPECT_EQ(apptest::sqlite_rows("kadry.db", "SELECT A FROM T"), (std::vector<std::vector<std::string>>{{"a"}}));
}

// After a load, another data source typed in the window is loaded into: the old
// connection is closed (its WAL file goes with it) and a new one opened, so
// the old database is neither asked about nor changed.
TEST_F(FormTest, AChangedDataSourceOpensANewConnection) {
    using Rows = std::vector<std::vector<std::string>>;
    write_table("T", {{"A", 'C', 5}}, {{{"a"}}});
    auto form = shown_form();
    QTest::keyClicks(form->table, "T");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].caption, "MIRTAL");
    EXPECT_TRUE(apptest::file_exists("kadry.db-wal"));
    apptest::sqlite_exec("kadry.db", "UPDATE T SET A = 'old'");

    form->base->setText("other.db");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 2u);  // no question: other.db holds no T
    EXPECT_EQ(boxes_->boxes[1].caption, "MIRTAL") << boxes_->boxes[1].text;
    EXPECT_EQ(apptest::sqlite_rows("other.db", "SELECT A FROM T"), (Rows{{"a"}}));
    EXPECT_EQ(apptest::sqlite_rows("kadry.db", "SELECT A FROM T"), (Rows{{"old"}}));
    EXPECT_FALSE(apptest::file_exists("kadry.db-wal"));  // the last connection to it was closed

    // A changed user/password connects anew too; the window goes on loading.
    form->Uid->setText("demo/demo");
    apptest::sqlite_exec("other.db", "DROP TABLE T");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_EQ(boxes_->boxes.size(), 3u);
    EXPECT_EQ(boxes_->boxes[2].caption, "MIRTAL") << boxes_->boxes[2].text;
    EXPECT_EQ(apptest::sqlite_rows("other.db", "SELECT A FROM T"), (Rows{{"a"}}));
}

// Paint events reach the window during a load; a press and a close request
// that arrive meanwhile start no second load and destroy nothing.
TEST_F(FormTest, DuringALoadAPressStartsNothingAndACloseWaitsForItsEnd) {
    write_table("T", {{"A", 'C', 5}}, {{{"a"}}, {{"b"}}, {{"c"}}});
    auto form = shown_form();
    QTest::keyClicks(form->table, "T");
    bool ran_during_load = false;
    bool open_after_close_request = false;
    QTimer::singleShot(0, form.get(), [&] {
        ran_during_load = form->Panel1->isVisible() || form->ProgressBar1->isVisible();
        form->Button1->click();
        form->close();
        open_after_close_request = form->isVisible();
    });
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_TRUE(ran_during_load);
    EXPECT_TRUE(open_after_close_request);
    ASSERT_EQ(boxes_->boxes.size(), 1u);  // one end message: the second press started nothing
    EXPECT_EQ(boxes_->boxes[0].caption, "MIRTAL");
    EXPECT_EQ(apptest::sqlite_rows("kadry.db", "SELECT group_concat(A) FROM T"),
              (std::vector<std::vector<std::string>>{{"a,b,c"}}));
    EXPECT_FALSE(form->isVisible());  // closed once the load had ended
}

}  // namespace
