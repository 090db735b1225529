// The component types of the grid puzzle, for the scene files.
#pragma once

namespace engine {
class TypeRegistry;
}

void RegisterGridPuzzleTypes(engine::TypeRegistry& r);
