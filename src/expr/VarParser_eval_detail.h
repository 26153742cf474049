#pragma once
// Inside the evaluator: the open groups of one evaluation and the buffers a VarParser keeps
// between evaluations. Only the VarParser sources include this.

#include "expr/VarParser.h"

#include <memory>
#include <vector>

namespace Calc {

enum class GroupKind
{
    Outer,   // the expression itself
    Paren,   // ( ... )
    Call,    // name( ... ): the first value is the FUNCTION token
    Bracket, // container[ ... ]: the queues hold the index expression only
};

struct Group
{
    GroupKind kind = GroupKind::Outer;
    OperatorQueue operators;
    ValueQueue values;
    TokenPtr container; // Bracket groups
    // Where the argument being read starts in the queues (Call groups), so that "&&" can
    // reduce that argument alone.
    size_t argumentOperatorStart = 0;
    size_t argumentValueStart = 1;

    void Reset(GroupKind kind_)
    {
        kind = kind_;
        operators.clear();
        values.clear();
        container.reset();
        argumentOperatorStart = 0;
        argumentValueStart = 1;
    }
};

// The stack of open groups, innermost on top. Closed groups stay allocated, so that an
// evaluation reuses the queue storage of the ones before it.
class GroupStack
{
public:
    Group& Push(GroupKind kind)
    {
        if (_size == _groups.size())
            _groups.emplace_back();
        Group& group = _groups[_size++];
        group.Reset(kind);
        return group;
    }
    void Pop() { _groups[--_size].Reset(GroupKind::Outer); }
    Group& Top() { return _groups[_size - 1]; }
    size_t Size() const { return _size; }
    // Drops every value still held, so no token outlives the evaluation here.
    void Clear()
    {
        while (_size > 0)
            Pop();
    }

private:
    std::vector<Group> _groups;
    size_t _size = 0;
};

// The buffers of one Parse: its token list and its group stack.
struct VarParser::Scratch
{
    TokenList tokens;
    GroupStack groups;

    void Clear()
    {
        tokens.clear();
        groups.Clear();
    }
};

// Takes a spare Scratch (or a new one) for one evaluation and hands it back emptied.
class VarParser::ScratchLease
{
public:
    explicit ScratchLease(VarParser& parser) : _parser(parser)
    {
        if (parser._spareScratch.empty())
            _scratch = std::make_unique<Scratch>();
        else
        {
            _scratch = std::move(parser._spareScratch.back());
            parser._spareScratch.pop_back();
        }
    }
    ~ScratchLease()
    {
        _scratch->Clear();
        _parser._spareScratch.push_back(std::move(_scratch));
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    Scratch& operator*() { return *_scratch; }
    Scratch* operator->() { return _scratch.get(); }

private:
    VarParser& _parser;
    std::unique_ptr<Scratch> _scratch;
};

} // namespace Calc
