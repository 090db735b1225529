// Taking back counted actions: the driver keeps the play as it stood before each one.
#include <cmath>

#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block.h"
#include "gridpuzzle/world_script.h"
#include "progress/scoreboard_controller.h"

using engine::Vec3;

Vec3 WorldScript::AlpacaRestingCell() const {
    Alpaca* a = alpaca.get();
    if (!a) return {};
    Vec3 p = a->transform()->position();
    // A walk's destination wins over a fall's height, and -100 in dest_y stands for no fall. At
    // rest the current position is used.
    if (a->isMoving)
        p = a->movingDest;
    else if (a->dest_y != -100)
        p.y = a->dest_y;
    // Rounding gives whole cells even if the position has drifted: 2.98 becomes 3.
    return {std::round(p.x), std::round(p.y + Alpaca::OFFSET), std::round(p.z)};
}

void WorldScript::RecordUndo() {
    Alpaca* a = alpaca.get();
    // Pushes nothing here, so a caller that may pop the snapshot must check both first.
    if (!a || !map) return;
    PlaySnapshot s;
    s.cell = AlpacaRestingCell();
    s.dir = a->dir;
    s.carrying = a->HasBlock();
    if (auto* sc = scoreboardController.get()) s.moves = sc->numMoves();
    s.movable = map->SaveMovables();
    // The carried block is recorded apart from the movable list; with empty hands s.held keeps its
    // default.
    if (std::shared_ptr<Block> held = map->heldShared())
        s.held = {held, held->p_x, held->p_y, held->p_z, held->getCoords()};
    undoHistory.push_back(std::move(s));
}

bool WorldScript::Undo() {
    Alpaca* a = alpaca.get();
    if (undoHistory.empty() || end_timer > 0 || !a || !map) return false;
    PlaySnapshot s = std::move(undoHistory.back());
    undoHistory.pop_back();
    // These are raw pointers into the map's blocks, so they are dropped before the blocks are put
    // back.
    if (highlighted) highlighted->Unhighlight();
    if (lastHighlightBlock) lastHighlightBlock->Unhighlight();
    highlighted = lastHighlightBlock = nullptr;
    map->RestoreMovables(s.movable, s.held);
    a->RestoreTo(s.cell, s.dir, s.carrying);
    if (auto* sc = scoreboardController.get()) sc->setNumMovesMade(s.moves);
    // The next tap the same way walks, as it would have before the action.
    clickedWhere = lastClickedWhere = a->dir;
    // Undoing a death gives the full half second again, and a pick-up still in progress is
    // cancelled.
    death_timer = 0.5f;
    get = false;
    flag = true;
    lastTimeClicked = 0;
    ClearHighlights();
    // Comes last because it reads the restored map, alpaca and direction.
    if (control_scheme == 2) UpdateBlockButt();
    return true;
}
