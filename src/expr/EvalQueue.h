#pragma once
// The first-in, first-out queues of the expression reduction. Values leave at the front and
// each result goes back to the front, so a vector with a moving head does the job without
// the allocations of a deque.

#include <cstddef>
#include <utility>
#include <vector>

namespace Calc {

template <typename T>
class EvalQueue
{
public:
    bool empty() const { return _head == _items.size(); }
    size_t size() const { return _items.size() - _head; }

    T& operator[](size_t i) { return _items[_head + i]; }
    const T& operator[](size_t i) const { return _items[_head + i]; }
    T& front() { return _items[_head]; }
    const T& front() const { return _items[_head]; }
    T& back() { return _items.back(); }
    const T& back() const { return _items.back(); }

    void reserve(size_t count) { _items.reserve(count); }
    void push_back(T value) { _items.push_back(std::move(value)); }
    void push_front(T value)
    {
        if (_head > 0)
            _items[--_head] = std::move(value);
        else
            _items.insert(_items.begin(), std::move(value));
    }
    T pop_front()
    {
        T value = std::move(_items[_head]);
        ++_head;
        if (_head == _items.size())
            clear();
        return value;
    }
    T pop_back()
    {
        T value = std::move(_items.back());
        _items.pop_back();
        if (_head == _items.size())
            clear();
        return value;
    }
    // Keeps the first count entries.
    void truncate(size_t count) { _items.resize(_head + count); }
    // Empties the queue and keeps its storage for the next use.
    void clear()
    {
        _items.clear();
        _head = 0;
    }

private:
    std::vector<T> _items;
    size_t _head = 0;
};

} // namespace Calc
