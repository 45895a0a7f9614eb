#pragma once

#include <QStackedWidget>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace sorvan::app {

class Router;
class ThemeNotifier;

// What a page needs of the application: where to navigate and the theme state.
struct PageContext
{
    Router* router = nullptr;
    ThemeNotifier* theme = nullptr;
};

// The application's navigator: a stack of pages reached by named routes; the top page is shown.
// Removed pages are deleted later, so a page may navigate away from inside its own handlers.
class Router : public QStackedWidget
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(const PageContext&)>;

    explicit Router(PageContext context, QWidget* parent = nullptr);

    void setRoute(const QString& name, PageFactory factory);
    bool hasRoute(const QString& name) const { return _routes.count(name) != 0; }

    // The first page, shown until something is pushed or replaces it. Setting it again swaps the
    // page in place, as long as the home page has not been replaced.
    void setHome(QWidget* page, const QString& name = {});

    // Puts a new page of the route on top. Throws std::invalid_argument for an unknown route.
    QWidget* push(const QString& name);
    // Replaces the top page with a new page of the route.
    QWidget* replace(const QString& name);

    // A new page of the route, not yet shown. Throws std::invalid_argument for an unknown route.
    QWidget* createPage(const QString& name) const;

    QWidget* currentPage() const;
    // The route of the top page ("" for a home page without route).
    QString currentRoute() const;
    // The routes of the stack, bottom first.
    QStringList routeStack() const;
    int depth() const { return static_cast<int>(_entries.size()); }

signals:
    void pageChanged(QWidget* page, const QString& route);

private:
    struct Entry
    {
        QString route;
        QWidget* page = nullptr;
        bool home = false;
    };

    QWidget* build(const QString& name);  // created and added to the stack
    void drop(Entry& entry);
    void showTop();

    PageContext _context;
    std::map<QString, PageFactory> _routes;
    std::vector<Entry> _entries;
};

}  // namespace sorvan::app
