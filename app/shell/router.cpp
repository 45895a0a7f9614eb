/*
 * Keeps a stack of route entries over a stacked widget and shows its top page. Pages come from
 * factories registered per route name, each receiving a copy of the context whose router points
 * back here. Every change to the stack ends in showTop, which makes the top page current and emits
 * pageChanged. Removed pages go through drop, which takes them out of the stacked widget and
 * deletes them later. The login route is special: pushing it or replacing with it empties the rest
 * of the stack.
 */
#include "app/shell/router.h"

#include <stdexcept>

namespace sorvan::app {

namespace {
const QString kLoginRoute = QStringLiteral("/login");
}

Router::Router(PageContext context, QWidget* parent) : QStackedWidget(parent), _context(context)
{
    // Pages built later find this router in their context without the caller setting it.
    _context.router = this;
}

void Router::setRoute(const QString& name, PageFactory factory)
{
    // Registering a name again replaces its factory.
    _routes[name] = std::move(factory);
}

QWidget* Router::createPage(const QString& name) const
{
    const auto it = _routes.find(name);
    if (it == _routes.end()) {
        throw std::invalid_argument("Could not find a generator for route \"" + name.toStdString() +
                                    "\"");
    }
    QWidget* page = it->second(_context);
    // The route name is kept on the page as a dynamic property.
    page->setProperty("route", name);
    return page;
}

QWidget* Router::build(const QString& name)
{
    QWidget* page = createPage(name);
    addWidget(page);
    return page;
}

void Router::drop(Entry& entry)
{
    // A null page is skipped, so dropping the same entry twice does nothing.
    if (entry.page) {
        removeWidget(entry.page);
        entry.page->hide();
        entry.page->deleteLater();
        entry.page = nullptr;
    }
}

void Router::showTop()
{
    if (_entries.empty()) {
        return;
    }
    const Entry& top = _entries.back();
    setCurrentWidget(top.page);
    emit pageChanged(top.page, top.route);
}

void Router::setHome(QWidget* page, const QString& name)
{
    if (!_entries.empty() && !_entries.front().home) {
        // The home page was replaced already (a log-out during start-up): it stays gone.
        page->deleteLater();
        return;
    }
    page->setProperty("route", name);
    addWidget(page);
    if (_entries.empty()) {
        _entries.push_back({name, page, true});
    } else {
        drop(_entries.front());
        _entries.front() = {name, page, true};
    }
    showTop();
}

QWidget* Router::push(const QString& name)
{
    QWidget* page = build(name);
    if (name == kLoginRoute) {
        // The login page ends a session: no page of it stays below.
        for (auto& e : _entries) {
            drop(e);
        }
        _entries.clear();
    }
    _entries.push_back({name, page, false});
    showTop();
    return page;
}

QWidget* Router::replace(const QString& name)
{
    if (name == kLoginRoute && !_entries.empty() && _entries.back().route == kLoginRoute) {
        // Already on the login page: keep it, with what the user typed and any message for the
        // login that is running.
        for (size_t i = 0; i + 1 < _entries.size(); ++i) {
            drop(_entries[i]);
        }
        // With the stack home, /data, /login, only /login remains; clearing its home flag makes a
        // later setHome discard its page instead of swapping this one out.
        _entries.erase(_entries.begin(), _entries.end() - 1);
        _entries.back().home = false;
        showTop();
        return _entries.back().page;
    }
    // The page is built before anything is dropped, so an unknown route throws while the stack is
    // still whole.
    QWidget* page = build(name);
    if (name == kLoginRoute) {
        for (auto& e : _entries) {
            drop(e);
        }
        _entries.clear();
    } else if (!_entries.empty()) {
        // Replacing with any other route swaps only the top entry; on an empty stack it is simply
        // pushed.
        drop(_entries.back());
        _entries.pop_back();
    }
    _entries.push_back({name, page, false});
    showTop();
    return page;
}

QWidget* Router::currentPage() const
{
    return _entries.empty() ? nullptr : _entries.back().page;
}

QString Router::currentRoute() const
{
    return _entries.empty() ? QString() : _entries.back().route;
}

QStringList Router::routeStack() const
{
    QStringList routes;
    for (const auto& e : _entries) {
        routes << e.route;
    }
    return routes;
}

}  // namespace sorvan::app
