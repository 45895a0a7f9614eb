/*
 * Builds the root widget around a Router and shows a spinner page. A detached login check then
 * delivers its result through MainAppAccess, and that result replaces the home page with the
 * login, browser or error page. Theme changes are applied in place under a fading snapshot of the
 * previous frame. A static QPointer records the live root so the service connection's navigator
 * can reach it, and preferences are loaded once, then written back on each selection change.
 */
#include "app/main_app.h"

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/preferences_store.h"
#include "app/core/app_logger.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/routes.h"
#include "app/shell/empty_page.h"
#include "app/shell/theme_palette.h"

#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

QPointer<MainApp>& liveRoot()
{
    // QPointer resets itself to null when the root is destroyed, so current() never returns a
    // dangling root.
    static QPointer<MainApp> root;
    return root;
}

}  // namespace

struct MainAppAccess
{
    static QCoro::Task<void> checkLogin(QPointer<MainApp> app)
    {
        std::optional<bool> result;
        std::exception_ptr error;
        try {
            result = co_await ApiClient::instance().checkIfLoggedIn();
        } catch (...) {
            error = std::current_exception();
        }
        // The root may be gone by the time the check returns, and the QPointer keeps the result
        // from being delivered into it. An exception is handed on as the error instead of escaping
        // the detached task.
        if (app) {
            app->onLoginChecked(result, error);
        }
    }
};

MainApp* MainApp::current()
{
    return liveRoot();
}

MainApp::MainApp(ThemeNotifier& theme, QWidget* parent)
    : QWidget(parent), _theme(theme), _router(new Router(PageContext{nullptr, &theme}, this))
{
    setObjectName(QStringLiteral("mainApp"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_router);
    registerRoutes(*_router);

    applyTheme(_theme);
    connect(&_theme, &ThemeNotifier::changed, this, [this] {
        // The pages stay; they repaint with the new palette, under a fading picture of the old.
        fadeOutPicture();
        // The picture is taken before switchTheme, so it still shows the old palette.
        switchTheme(_theme, *window());
        traceLoginState();
    });

    AppLogger::instance().info("main app init called");
    // Set before the navigator is installed, so a navigation triggered early still finds this
    // root.
    liveRoot() = this;
    ApiClient& client = ApiClient::instance();
    // The navigator can be handed over once per process; it always drives the live root.
    if (!client.hasNavigator()) {
        client.setNavigator([](const QString& route) {
            if (MainApp* root = MainApp::current()) {
                root->router()->replace(route);
            }
        });
    }

    // The spinner stays as home while the check runs; showFirstPage replaces it.
    auto* spinner = new BarePage(PageContext{_router, &_theme}, new Spinner);
    _router->setHome(spinner);
    traceLoginState();

    startDetached(MainAppAccess::checkLogin(QPointer<MainApp>(this)));

    try {
        // Fills the selection without notifying while the login check runs.
        PreferencesStore().loadPreferences();
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
    // Connected only after loading, so filling the selection from storage is not written straight
    // back.
    _selectionListener =
        connect(&QuerySelectionNotifier::instance(), &QuerySelectionNotifier::changed, this, [] {
            try {
                PreferencesStore().updatePreferences();
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        });
}

MainApp::~MainApp()
{
    disconnect(_selectionListener);
    // Cleared only if this is still the recorded root, so a newer root is not lost.
    if (liveRoot() == this) {
        liveRoot() = nullptr;
    }
}

void MainApp::fadeOutPicture()
{
    // There is nothing to snapshot while hidden or zero-sized; the theme then switches without a
    // fade.
    if (!isVisible() || size().isEmpty()) {
        return;
    }
    // A child label over the whole root, raised above the router and letting clicks through. The
    // effect and the animation are owned by it, so deleting it after the fade frees all three.
    auto* picture = new QLabel(this);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setPixmap(shownPicture());
    picture->setGeometry(rect());
    auto* opacity = new QGraphicsOpacityEffect(picture);
    picture->setGraphicsEffect(opacity);
    picture->show();
    picture->raise();
    auto* fade = new QPropertyAnimation(opacity, "opacity", picture);
    fade->setDuration(kThemeAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
    fade->start();
}

QPixmap MainApp::shownPicture()
{
    // The window's last frame, as it is on the screen: drawing the whole window once more
    // (plots included) would cost as much as the frame that follows the switch.
    QBackingStore* store = window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // The frame can be read directly only when the backing store paints into a QImage; otherwise
    // grab() redraws the widget.
    if (device && device->devType() == QInternal::Image) {
        const QImage& frame = *static_cast<const QImage*>(device);
        const qreal ratio = frame.devicePixelRatio();
        // The root's rectangle in window coordinates is scaled to device pixels. At ratio 1.5, a
        // root at (0, 40) sized 800x600 becomes (0, 60) sized 1200x900.
        const QRect area(mapTo(window(), QPoint(0, 0)), size());
        const QRect pixels(QPointF(area.topLeft() * ratio).toPoint(),
                           QSizeF(QSizeF(area.size()) * ratio).toSize());
        if (frame.rect().contains(pixels)) {
            QImage part = frame.copy(pixels);
            part.setDevicePixelRatio(ratio);
            return QPixmap::fromImage(std::move(part));
        }
    }
    // Also used when the scaled rectangle falls outside the stored frame.
    return grab();
}

void MainApp::onLoginChecked(std::optional<bool> loggedIn, std::exception_ptr error)
{
    if (error) {
        consoleTrace(QStringLiteral("login check failed: ") + describeException(error));
        _loginCheck = LoginCheck::failed;
    } else {
        // A missing value with no error counts as logged out.
        _loginCheck = loggedIn.value_or(false) ? LoginCheck::loggedIn : LoginCheck::loggedOut;
    }
    showFirstPage();
    traceLoginState();
    emit loginCheckFinished(_loginCheck);
}

void MainApp::showFirstPage()
{
    const PageContext context{_router, &_theme};
    switch (_loginCheck) {
        case LoginCheck::running:
            // Still checking, so the spinner home stays.
            return;
        case LoginCheck::failed: {
            auto* text = new QLabel(QStringLiteral("Error occurred"));
            text->setObjectName(QStringLiteral("errorText"));
            auto* page = new BarePage(context, text);
            page->setObjectName(QStringLiteral("errorPage"));
            _router->setHome(page);
            return;
        }
        case LoginCheck::loggedIn: {
            // The same page the "/browser" route builds.
            _router->setHome(_router->createPage(QStringLiteral("/browser")),
                             QStringLiteral("/browser"));
            return;
        }
        case LoginCheck::loggedOut:
            _router->setHome(_router->createPage(QStringLiteral("/login")),
                             QStringLiteral("/login"));
            return;
    }
}

void MainApp::traceLoginState() const
{
    // Failed and running both print false, so the trace alone does not tell them apart.
    consoleTrace(QStringLiteral("isloggedin ") + (_loginCheck == LoginCheck::loggedIn
                                                      ? QStringLiteral("true")
                                                      : QStringLiteral("false")));
}

}  // namespace sorvan::app
