// The browser build's navigation mesh, compiled here under another class name: both it and the
// desktop's define engine::NavMeshWorld, and the tests hold the two side by side.
#define NavMeshWorld GridNavMeshWorld
#include "../../src/platform/web/grid_navigation.cpp"
#undef NavMeshWorld

#include "nav_backends.h"

namespace engine {

namespace {

using GridQueries = QueriesOf<GridNavMeshWorld>;

}  // namespace

std::unique_ptr<NavQueries> MakeGridNavigation() { return std::make_unique<GridQueries>(); }

}  // namespace engine
