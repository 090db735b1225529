// The persistent record of the scene to go back to from the level select.
#pragma once

#include <string>

#include "platform/component.h"

class currentLevelName : public engine::Component {
public:
    std::string currentLevelNameString;

    void Start() override { engine::Objects::DontDestroyOnLoad(gameObject()); }

    static void reflect(engine::Reflector<currentLevelName>& r) {
        r.field("currentLevelNameString", &currentLevelName::currentLevelNameString);
    }
};
