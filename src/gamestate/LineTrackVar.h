#pragma once
// LineTrackVar<T>: a value that script lines change and that belongs to the game's state,
// kept as a history keyed by script line plus an initial value.
//
// The engine runs in gameplay mode, where every write goes to one and the same key (the
// gameplay line base + 1): the history holds at most one entry. Before its first write the
// value is the initial value; afterwards the entry, while the initial value keeps what it
// had. Nothing is trimmed.

#include <cstdint>
#include <map>

namespace krw {

// The CoreVars flag gameplaymode.
bool IsGameplayMode();
// The CoreVars gameplay line base (0 after the core's start-up).
uint32_t GetGameplayLineBase();
// The main parser's read line; 0 without a parser manager or main parser.
int32_t GetCurReadLineNo();
// The key every write uses: the gameplay line base + 1.
int32_t GetCurLineKey();

template <typename T>
class LineTrackVar
{
public:
    LineTrackVar() = default;
    explicit LineTrackVar(const T& initial) : _initial(initial) {}
    LineTrackVar(const LineTrackVar& other) : _history(other._history), _initial(other._initial) { RelinkLast(); }
    LineTrackVar& operator=(const LineTrackVar& other)
    {
        if (this != &other)
        {
            _history = other._history;
            _initial = other._initial;
            RelinkLast();
        }
        return *this;
    }
    virtual ~LineTrackVar() = default;

    // The current value: the entry with the greatest key, or the initial value. A change
    // through the reference before the first write changes the initial value.
    T& getCurVal() { return _last ? *_last : _initial; }
    const T& getCurVal() const { return _last ? *_last : _initial; }

    // The entry under the write key, created from the current value when missing; meant
    // for changing the value.
    T& pushCurVal()
    {
        const int32_t key = GetCurLineKey();
        if (_history.find(key) != _history.end())
            return *_last;
        // The node is built straight from the current value: one copy, whatever T's moves.
        T& entry = _history.emplace(key, getCurVal()).first->second;
        RelinkLast();
        return entry;
    }

    // Stores a copy of value as the entry under the write key.
    void setCurVal(const T& value)
    {
        _history.insert_or_assign(GetCurLineKey(), value);
        RelinkLast();
    }

    // Owners read the history (its size, its smallest key) and the initial value.
    const std::map<int32_t, T>& History() const { return _history; }
    const T& Initial() const { return _initial; }
    // Replaces the value before any write: what the current value falls back to while the
    // history is empty. The history stays as it is.
    void SetInitial(const T& value) { _initial = value; }

private:
    // Map nodes stay where they are, so the greatest entry is kept at hand: the current
    // value is read on every walk of every object, in constant time without a tree step.
    void RelinkLast() { _last = _history.empty() ? nullptr : &_history.rbegin()->second; }

    std::map<int32_t, T> _history;
    T _initial{};
    T* _last = nullptr;
};

} // namespace krw
