#pragma once
// The small fixed-size containers that both directions of the conversion between
// instruction-list rungs and ladder grids share: sizes and positions, id lists, the node and
// text stacks, the connection list the instruction walk and the grid reading fill, the walk's
// MPS stack, and the statuses a conversion ends with. Every container is bounded and says so
// when it is full instead of writing past its end.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/vqString.h"

// A size (rows, columns) or a position (row, column).
struct CellPair {
    CellPair() = default;
    CellPair(int a, int b) : first(a), second(b) {}
    CellPair& operator+=(const CellPair& o)
    {
        first += o.first;
        second += o.second;
        return *this;
    }
    bool operator==(const CellPair& o) const = default;

    int first = 0;
    int second = 0;
};

// The larger of two values, the first on a tie.
inline int maxOf(int a, int b) { return a >= b ? a : b; }

// At most 15 node ids, never one below 1.
class IList {
public:
    static constexpr int kCapacity = 15;

    IList() { clear(); }

    int find(int id) const;
    // 1 when the list is full (nothing added); 0 otherwise, also when id is ignored.
    int add(int id, int allowDuplicate = 0);
    void remove(int id);
    // Index of old, now new, or -1.
    int replace(int oldId, int newId);
    void clear();
    int at(int i) const { return i >= 0 && i < count_ ? ids_[size_t(i)] : 0; }
    int count() const { return count_; }

private:
    std::array<int32_t, kCapacity> ids_;
    int32_t count_ = 0;
};

// 100 entries whose bottom is the sentinel -999.
class NodeStack {
public:
    static constexpr int kCapacity = 100;
    static constexpr int kSentinel = -999;

    NodeStack() { reset(); }
    void reset();
    // false when full (nothing pushed).
    bool push(int value);
    // The entry on top; the sentinel, with nothing taken, when the stack is empty.
    int pop();
    int top() const { return count_ > 0 ? entries_[size_t(count_ - 1)] : kSentinel; }
    int count() const { return count_; }
    // Only the sentinel is held.
    bool atBottom() const { return count_ == 1 && entries_[0] == kSentinel; }

private:
    std::array<int32_t, kCapacity> entries_{};
    int32_t count_ = 0;
};

// The instruction-list lines a conversion writes: entries 0 .. count - 1 are closed lines,
// entry count is the one being written. With all 100 used there is no open entry and every
// write is refused.
class TextStack {
public:
    static constexpr int kCapacity = 100;

    void clear();
    // false when every entry is used.
    bool clearCurrent();
    bool push();
    bool append(const vqString& text);
    bool append(const char* text);
    // The open entry (an empty text when none is open).
    const vqString& current() const;
    const vqString& at(int i) const;
    int count() const { return count_; }

private:
    std::array<vqString, kCapacity> entries_;
    int32_t count_ = 0;
    vqString none_;
};

class ConnectionList {
public:
    static constexpr int kCapacity = 93;

    // One element of a rung between two junctions, as the walk or the grid reading found it.
    struct Connection {
        int from = -1;
        int to = -1;
        int code = 0;  // graphic code; -1 is skipped by node building
        int line = 0;
        vqString text;
    };

    ConnectionList() = default;
    ConnectionList(const ConnectionList&) = delete;
    ConnectionList& operator=(const ConnectionList&) = delete;

    void clear();
    // 1 when refused: 93 held, or code 0.
    int add(int from, int to, int code, int line, const char* text);
    // In connections fromIndex .. count - 1, junction old becomes new on either side.
    void renameJunction(int oldId, int newId, int fromIndex);
    Connection& at(int i) { return items_[size_t(i)]; }
    const Connection& at(int i) const { return items_[size_t(i)]; }
    int count() const { return count_; }

private:
    std::array<Connection, kCapacity> items_;
    int32_t count_ = 0;
};

// The junctions that MPS keeps for one nesting level of the walk. Reading or popping an empty
// stack is an error the walk must report, not a junction.
class JunctionStack {
public:
    static constexpr int kCapacity = 8;

    bool push(int junction);
    bool top(int& junction) const;  // MRD
    bool pop(int& junction);        // MPP
    int depth() const { return depth_; }
    void clear() { depth_ = 0; }

private:
    std::array<int32_t, kCapacity> entries_{};
    int32_t depth_ = 0;
};

// Failure codes a conversion leaves in its node list's status.
namespace vqReverser {

constexpr int kShortOrReverse = 1;  // 5321
constexpr int kBlockOutputsJoined = 2;
constexpr int kInvalidLogic = 3;
constexpr int kMcrConditioned = 4;
constexpr int kNotUnique = 5;
constexpr int kStackError = 6;
constexpr int kRetConditioned = 7;
constexpr int kShort = 8;
constexpr int kBlockPushed = 9;
constexpr int kOpenShortPlaced = 10;
constexpr int kXorPlaced = 11;
constexpr int kTooBig = 12;

// The message a status stands for.
int messageOf(int status);

// The graphic code of a load, AND or OR of a constant operand: the logic it has after its
// modifier (0 none, 1 N, 16 and 17 their parenthesis forms), 45 for a load of 1, 31 for any
// other 1 and 30 for 0. 0 when the operand is no constant or the modifier is not one of those
// (an edge of a constant stays an edge contact, so the line comes back as written).
int constantGraphic(bool isLoad, int modifier, const char* operand);
// 0 or 1 for a decimal, "16#" or "#" hexadecimal or "2#" bit-string constant; -1 otherwise.
int constantValue(const char* operand);

}  // namespace vqReverser
