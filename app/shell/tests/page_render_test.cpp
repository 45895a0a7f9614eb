// The login page, an empty page and the error page as images, in both themes, against reference
// images that were looked at and committed. SORVAN_UPDATE_REFERENCES=1 writes new references.

#include "app/core/api_client/api_client.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/shell/empty_page.h"
#include "app/shell/login/login_page.h"
#include "app/shell/router.h"
#include "app/shell/theme_palette.h"
#include "app/shell/window_top_bar.h"
#include "testing/image_check.h"
#include "testing/user_folders.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace sorvan::app;

namespace {

// Every image is rendered at this one size, so new images and references stay comparable.
const QSize kSize(900, 560);

bool matches(QWidget& page, const QString& name)
{
    // References are read from, or with the update variable written to, the folder given at build
    // time by SORVAN_APP_TEST_REFERENCES.
    return sorvan::testkit::checkImage(page, kSize, QStringLiteral(SORVAN_APP_TEST_REFERENCES),
                                       name);
}

}  // namespace

class PageRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Rendering is fixed and user folders isolated before any setting is read or any page
        // drawn.
        sorvan::testkit::useFixedRendering();
        sorvan::testkit::isolateUserFolders(QStringLiteral("render"));
        SettingsManager::init();
        // No user record: every shared button shows.
        QVERIFY(!ApiClient::instance().currentUser());
    }

    // One row per theme, read by pages as the dark flag.
    void pages_data() { sorvan::testkit::addThemeRows(); }

    void pages()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        // The theme is applied before any page of the row is built.
        applyTheme(theme);
        // The router's own context needs no router: its constructor puts itself there.
        Router router(PageContext{nullptr, &theme});
        const QString suffix = sorvan::testkit::themeName(dark);
        {
            // Each page lives in its own block and is destroyed before the next is built, so no
            // page shows up in another's image.
            LoginPage login(PageContext{&router, &theme}, QStringLiteral("Login Page"));
            login.usernameField()->setText(QStringLiteral("demo_admin"));
            QVERIFY(matches(login, QStringLiteral("login_page_") + suffix));
        }
        {
            LoginPage login(PageContext{&router, &theme}, QStringLiteral("Login Page"));
            login.submit();  // both fields empty
            // Submitting with both fields empty makes the page show its required-field messages,
            // which this image captures.
            QVERIFY(matches(login, QStringLiteral("login_page_required_") + suffix));
        }
        {
            // Keyboard focus: a rounded ring on Sign In, a ring on a caption button.
            LoginPage login(PageContext{&router, &theme}, QStringLiteral("Login Page"));
            // WA_DontShowOnScreen lets the page be shown, and so become active and take focus,
            // without a window appearing.
            login.setAttribute(Qt::WA_DontShowOnScreen);
            login.resize(kSize);
            login.show();
            // A widget gets keyboard focus only in the active window.
            QApplication::setActiveWindow(&login);
            login.signInButton()->setFocus(Qt::TabFocusReason);
            QVERIFY(login.signInButton()->hasFocus());
            QVERIFY(matches(login, QStringLiteral("login_page_focus_sign_in_") + suffix));
            // The caption button takes focus next in the same window, so the second image shows
            // its ring instead.
            login.topBar()->optionsMenuButton()->setFocus(Qt::BacktabFocusReason);
            QVERIFY(matches(login, QStringLiteral("login_page_focus_options_") + suffix));
        }
        {
            EmptyPage page(PageContext{&router, &theme}, QStringLiteral("Data Velquin"));
            QVERIFY(matches(page, QStringLiteral("empty_page_") + suffix));
        }
        {
            BarePage page(PageContext{&router, &theme},
                          new QLabel(QStringLiteral("Error occurred")));
            QVERIFY(matches(page, QStringLiteral("error_page_") + suffix));
        }
    }
};

QTEST_MAIN(PageRenderTest)
#include "page_render_test.moc"
