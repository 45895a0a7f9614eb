#pragma once

namespace sorvan::app {

class Router;

// The named routes of every page: "/login", "/browser", "/userManagement", "/scopeManagement",
// "/schemaManagement" and "/UserAccount".
void registerRoutes(Router& router);

}  // namespace sorvan::app
