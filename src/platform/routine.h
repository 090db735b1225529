// Timed routines as C++20 coroutines.
//
//   Routine Fade() { co_await Seconds{1}; ...; co_await NextFrame{}; }
//
// A routine belongs to the component that started it; the engine resumes it
// between Update and LateUpdate once its wait is over, and destroys it when the
// component is disabled or destroyed (or its object deactivated).
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

struct Seconds {
    float value = 0;
};
struct NextFrame {};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    // Why a routine is suspended: a time, a frame, or a child routine.
    struct promise_type {
        double wakeTime = -1;      // engine time at which to resume
        long long wakeFrame = -1;  // frame number after which to resume
        Handle child{};            // routine awaited by this one
        Handle parent{};           // routine awaiting this one
        bool done = false;

        Routine get_return_object() { return Routine{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(Handle) noexcept {}
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }

        std::suspend_always await_transform(Seconds s);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(Routine&& r);
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.promise().done; }
    Handle handle() const { return h_; }
    Handle release() { return std::exchange(h_, {}); }

    // Destroys the coroutine frame together with any child it waits for.
    static void DestroyChain(Handle h) {
        while (h) {
            Handle child = h.promise().child;
            h.destroy();
            h = child;
        }
    }

private:
    void reset() {
        if (h_) DestroyChain(h_);
        h_ = {};
    }
    Handle h_{};
};

}  // namespace engine
