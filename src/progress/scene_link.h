// A button's way to a scene by name (the labs beside the levels).
#pragma once

#include <string>

#include "platform/component.h"

class SceneLink : public engine::Component {
public:
    std::string sceneName;
    void Load() {
        if (engine::SceneManager::CanLoad(sceneName)) engine::SceneManager::LoadScene(sceneName);
    }
    static void reflect(engine::Reflector<SceneLink>& r) {
        r.field("sceneName", &SceneLink::sceneName).method("Load", &SceneLink::Load);
    }
};
