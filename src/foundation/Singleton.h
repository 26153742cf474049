#pragma once
// CoreUtility::Singleton<T>: the one mechanism behind every manager. A manager derives
// from Singleton<Self> and is then created, fetched, replaced and destroyed only through
// these static operations.
//
// Create, Reset and Destroy take one plain (non-recursive) mutex per type, and Get takes it
// while the instance is missing or being replaced, so the constructor and destructor of T
// must not call them for T itself; they may call Exists.
// Exists takes no lock: it reads two atomics, so log calls on any thread can ask it, and
// it stays correct while managers are deleted at process exit.
//
// An instance still present at exit is deleted then, in the reverse order of the first
// creation of each type (a manager created after another is deleted before it).

#include "foundation/Debugger.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace CoreUtility {

namespace SingletonTrace {
// Writes the trace line "<expression>  file: <file>  line: <line>" to the library error
// stream (items joined by single spaces, as the engine's debug streams print them).
void Write(const char* expression, const char* file, int line);
// GetInstance of a missing type: writes the trace "false ... <type name>", also to stderr
// when the error stream is redirected, breaks into an attached debugger and ends the
// process (a null reference is never handed out).
[[noreturn]] void MissingInstance(const std::type_info& type, const char* file, int line);
// Registers the exit-time deletion of one type.
void AtExit(void (*deleter)());
} // namespace SingletonTrace

template <typename T>
class Singleton
{
public:
    // Makes a new T the instance. A previous one is a programming error: it is traced,
    // the new object is constructed first and only then the old one deleted.
    template <typename... Args>
    static T& CreateInstance(Args&&... args)
    {
        std::lock_guard lock(s_mutex);
        T* previous = s_instance.load(std::memory_order_acquire);
        if (previous)
        {
            SingletonTrace::Write("!_instance", __FILE__, __LINE__);
            DebugBreakIfFalse(false);
        }
        T* created = new T(std::forward<Args>(args)...);
        s_instance.store(created, std::memory_order_release);
        delete previous;
        RegisterExitDeletion();
        return *created;
    }

    // The instance. A missing instance is traced with the type's name and ends the process.
    static T& GetInstance()
    {
        // The instance in place and not being replaced is read without the lock; while it
        // is missing or being replaced, the lock waits for the operation under way.
        if (s_available.load(std::memory_order_acquire))
            if (T* instance = s_instance.load(std::memory_order_acquire))
                return *instance;
        T* instance;
        {
            std::lock_guard lock(s_mutex);
            instance = s_instance.load(std::memory_order_acquire);
        }
        if (!instance)
            SingletonTrace::MissingInstance(typeid(T), __FILE__, __LINE__);
        return *instance;
    }

    // True when the instance is set and not being replaced. Lock-free.
    static bool Exists() noexcept
    {
        return s_available.load(std::memory_order_acquire) &&
               s_instance.load(std::memory_order_acquire) != nullptr;
    }

    // Replaces the instance by a freshly default-constructed T. Exists answers false from
    // before the new constructor runs until the old destructor has finished.
    static T& ResetInstance()
    {
        std::lock_guard lock(s_mutex);
        T* previous = s_instance.load(std::memory_order_acquire);
        if (!previous)
        {
            SingletonTrace::Write("_instance", __FILE__, __LINE__);
            DebugBreakIfFalse(false);
        }
        s_available.store(false, std::memory_order_release);
        T* created = new T();
        s_instance.store(created, std::memory_order_release);
        delete previous;
        s_available.store(true, std::memory_order_release);
        RegisterExitDeletion();
        return *created;
    }

    // Makes an instance built elsewhere (a load fills one aside before it replaces the
    // running one) the instance, and only then deletes the previous one. Exists answers
    // false while the old destructor runs. A null instance is refused (false, no change).
    static bool InstallInstance(std::unique_ptr<T> built)
    {
        if (!built)
            return false;
        std::lock_guard lock(s_mutex);
        s_available.store(false, std::memory_order_release);
        T* previous = s_instance.exchange(built.release(), std::memory_order_acq_rel);
        delete previous;
        s_available.store(true, std::memory_order_release);
        RegisterExitDeletion();
        return true;
    }

    // Deletes the instance; Exists is already false while its destructor runs. Nothing
    // happens (and nothing is written) when there is none.
    static void DestroyInstance()
    {
        std::lock_guard lock(s_mutex);
        delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
    }

    // Forgets the given instance without deleting it, for an instance that a thread it cannot
    // stop still uses (a log whose writer stopped answering): it lives on until the process
    // ends. False, and nothing changed, when it is not the instance. Not from T's own
    // constructor or destructor (the type's lock is held there).
    static bool AbandonInstance(const T* instance)
    {
        std::lock_guard lock(s_mutex);
        T* expected = const_cast<T*>(instance);
        return expected && s_instance.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

    // Breaks into an attached debugger when the condition is false.
    static void DebugBreakIfFalse(bool condition) { krw::DebugBreakIfFalse(condition); }

protected:
    Singleton() = default;
    ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    // Called with the type mutex held.
    static void RegisterExitDeletion()
    {
        if (s_exitRegistered)
            return;
        s_exitRegistered = true;
        SingletonTrace::AtExit(&DestroyInstance);
    }

    // Constant-initialised and trivially destructible: usable during static destruction.
    static inline std::atomic<T*> s_instance{nullptr};
    static inline std::atomic<bool> s_available{true};
    static inline std::mutex s_mutex;
    static inline bool s_exitRegistered = false;
};

} // namespace CoreUtility
