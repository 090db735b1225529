// Base of components that exist once per scene: the instance is found lazily and
// a second copy removes itself (and its object) when it is created. The instance is
// kept per engine, so a second engine (a level drawn for a preview) finds its own.
#pragma once

#include "platform/component.h"

namespace Zephra::Util {

// Removes `c` and its object from the engine they live in (at the end of the frame).
void RemoveSingletonCopy(engine::Component* c);

template <class T> class Singleton : public engine::Component {
public:
    static inline engine::ClassWide<engine::Ref<T>> _instance;

    static bool IsNull() {
        if (!_instance)
            _instance =
                engine::CurrentEngine() ? engine::Ref<T>(engine::Objects::FindObjectOfType<T>()) : engine::Ref<T>();
        return !_instance;
    }
    static T* instance() { return IsNull() ? nullptr : _instance.get(); }

    // Creation step; a derived type that has its own replaces this one.
    void Awake() override { RemoveIfDuplicate(); }

protected:
    // True when this component was removed because another one is the instance.
    bool RemoveIfDuplicate() {
        T* self = static_cast<T*>(this);
        if (instance() == self) return false;
        RemoveSingletonCopy(this);
        return true;
    }
};

}  // namespace Zephra::Util
