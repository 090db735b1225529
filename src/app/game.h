// Making a game: the engine with its services, the component types, the scenes and
// the objects that live from start to end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/game_options.h"

namespace app {

// Creates the engine and loads the first scene; null with a one-line message on failure.
std::unique_ptr<engine::Engine> CreateGame(const GameOptions& opt, std::string& error);

// A running game: its engine and the one function every loop calls, once a frame (the window,
// `alpaca run`'s script player, a browser's animation callback).
class Game {
public:
    explicit Game(std::unique_ptr<engine::Engine> e);
    ~Game();
    // CreateGame, wrapped; null with the message in `error`.
    static std::unique_ptr<Game> Create(const GameOptions& opt, std::string& error);

    engine::Engine& engine() { return *engine_; }

    // One frame. The input of the frame is already in engine().input. A `dt` above 0 is the
    // time the frame stands for (a real-time loop measures it); otherwise the fixed frame time
    // stays. Steps the engine, then draws it when a drawer is set.
    void Frame(float dt = 0);
    // Draws the frame just stepped (the window sets it; headless runs draw only on request).
    std::function<void(engine::Engine&)> draw;
    long long frames() const { return frames_; }

private:
    std::unique_ptr<engine::Engine> engine_;
    long long frames_ = 0;
};

}  // namespace app
