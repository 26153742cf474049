#pragma once
// What a line's text alone gives (its shape), kept by the exact text for the next run of the
// same text. A shape may read command names, so the cache empties itself when the command
// table or any command's names change; it also empties itself when it reaches its bound, and
// texts longer than its limit are built afresh each time, so that the kept texts stay small.
// One cache per thread: it takes no lock.

#include "commands/Command.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace krw {

struct CommandTable;

template <typename Shape>
class TextShapeCache
{
public:
    TextShapeCache(size_t maxShapes, size_t maxTextLength) : _maxShapes(maxShapes), _maxTextLength(maxTextLength) {}

    // The kept shape of the text, or the one build() makes (kept for next time).
    template <typename Build>
    std::shared_ptr<const Shape> Get(const CommandTable* commands, const std::wstring& text, Build&& build)
    {
        const uint64_t generation = CommandNamesGeneration();
        if (_commands != commands || _namesGeneration != generation)
        {
            _shapes.clear();
            _commands = commands;
            _namesGeneration = generation;
        }
        if (const auto found = _shapes.find(text); found != _shapes.end())
            return found->second;
        std::shared_ptr<const Shape> shape = std::forward<Build>(build)();
        if (text.size() > _maxTextLength)
            return shape;
        if (_shapes.size() >= _maxShapes)
            _shapes.clear();
        _shapes.emplace(text, shape);
        return shape;
    }

private:
    size_t _maxShapes;
    size_t _maxTextLength;
    const CommandTable* _commands = nullptr;
    uint64_t _namesGeneration = 0;
    std::unordered_map<std::wstring, std::shared_ptr<const Shape>> _shapes;
};

} // namespace krw
