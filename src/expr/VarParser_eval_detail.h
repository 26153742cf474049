#pragma once
// Inside the evaluator: the open groups of one evaluation and the buffers a VarParser keeps
// between evaluations. Only the VarParser sources include this.

#include "expr/VarParser.h"

#include <cstdint>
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

// The tokens of one text, cut once: the texts of names and string literals, the kinds and
// values of numbers and operators, as NextToken gives them, with string literals left as
// written (before brace substitution).
struct VarParser::Compiled
{
    std::vector<Token> tokens;
    // Only values, names, operators and parentheses: no call, bracket or comma. Such a text
    // is evaluated on values that need no token (CompiledRun); any other by EvalWith.
    bool plain = true;
    bool hasStrings = false;
    // A string literal holds "{{": its text is substituted anew on every evaluation.
    bool bracedStrings = false;
    // The shapes most texts have, inside any number of enclosing parentheses: one value,
    // or two values with an operator other than "&&" between them. The queue machine
    // looks up their names and applies the operator in this order, so a plain text of such
    // a shape is evaluated without it.
    enum class Shape : uint8_t
    {
        Other,
        Single, // tokens[first]
        // Values and operators taking turns from tokens[first] on, the operators binary:
        // the machine folds them from the left, each name looked up as it is reached, and
        // an "&&" after a false left part ends the evaluation with false.
        Chain,
    };
    Shape shape = Shape::Other;
    size_t first = 0;
};

// One value of a compiled evaluation. Numbers and booleans that the evaluation makes are
// held without a token; a literal and a name point at the compiled token; everything else
// (a variable's own token, a result of the token operations) is shared.
struct CompiledValue
{
    enum class Kind : uint8_t
    {
        Number,  // type INTEGER or FLOAT with an empty literal
        Bool,    // type BTRUE or BFALSE with the literal "true" or "false"
        Literal, // *literal as written
        Name,    // the name *literal, not looked up yet
        Shared,  // token
    };
    Kind kind = Kind::Number;
    TokenType type = TokenType::INTEGER;
    double number = 0.0;
    const Token* literal = nullptr;
    TokenPtr token;

    TokenType Type() const
    {
        switch (kind)
        {
        case Kind::Number:
        case Kind::Bool: return type;
        case Kind::Literal: return literal->type;
        case Kind::Name: return TokenType::IDENTIFIER;
        case Kind::Shared: break;
        }
        return token->type;
    }
};

struct CompiledGroup
{
    GroupKind kind = GroupKind::Outer;
    OperatorQueue operators;
    EvalQueue<CompiledValue> values;
};

// The group stack of one compiled evaluation; groups keep their queue storage between
// evaluations.
struct VarParser::CompiledScratch
{
    std::vector<CompiledGroup> groups;
    size_t size = 0;

    CompiledGroup& Push(GroupKind kind)
    {
        if (size == groups.size())
            groups.emplace_back();
        CompiledGroup& group = groups[size++];
        group.kind = kind;
        group.operators.clear();
        group.values.clear();
        return group;
    }
    void Pop()
    {
        CompiledGroup& group = groups[--size];
        group.operators.clear();
        group.values.clear();
    }
    CompiledGroup& Top() { return groups[size - 1]; }
    // Drops every value still held, so no token outlives the evaluation here.
    void Clear()
    {
        while (size > 0)
            Pop();
    }
};

} // namespace Calc
