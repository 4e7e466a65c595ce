#pragma once
// The network of nodes that one rung is held in while it is converted between instruction-list
// lines and a ladder grid: junctions (the rail 0 and the points 1..99 where elements meet) and
// elements (contacts, coils, function blocks and the composites that reduction makes of them),
// all owned by one NodeList. Links are ids into the list, never pointers.
//
// Every node reaches the list that holds it (not whichever list was made last), so a second
// rung builder cannot make another's nodes write into its list. The list also holds the work
// state of a conversion: the grid being filled, the emit, place and text stacks and the shared
// id set of the composites.

#include <cstdint>

#include "common/vqString.h"
#include "model/ladder/vqConversion.h"

class vqLadderGrid;
class NodeList;
class InstructionNode;
class BlockNode;
class CompositeNode;

// Type codes of the node classes.
namespace vqNodeType {

constexpr int kJunction = 100;
constexpr int kRail = 110;
constexpr int kInstruction = 200;
constexpr int kContact = 210;
constexpr int kRisingContact = 211;
constexpr int kFallingContact = 212;
constexpr int kBlockOutput = 213;
constexpr int kNegatedContact = 214;
constexpr int kCompareContact = 215;
constexpr int kOpen = 216;
constexpr int kShort = 217;
constexpr int kXorContact = 218;
constexpr int kXornContact = 219;
constexpr int kXorrContact = 220;
constexpr int kXorfContact = 221;
constexpr int kWire = 222;
constexpr int kCoil = 230;
constexpr int kBlockInput = 231;
constexpr int kOperateBlock = 232;
constexpr int kSetCoil = 233;
constexpr int kResetCoil = 234;
constexpr int kMcs = 235;
constexpr int kMcr = 236;
constexpr int kNegatedCoil = 237;
constexpr int kJump = 238;
constexpr int kSubroutineCall = 239;
constexpr int kEnd = 240;
constexpr int kReturn = 241;
constexpr int kStepJump = 242;
constexpr int kStepDeactivate = 243;
constexpr int kStxCoil = 244;
constexpr int kBlock = 250;
constexpr int kTimerBlock = 251;
constexpr int kCounterBlock = 252;
constexpr int kFirstBlock = 251;
constexpr int kLastBlock = 260;
constexpr int kComposite = 290;
constexpr int kSeries = 291;
constexpr int kParallel = 292;
constexpr int kConditionOutput = 293;
constexpr int kOutputFan = 294;
constexpr int kMps = 295;
constexpr int kMrd = 296;
constexpr int kMpp = 297;

inline bool isBlock(int type) { return type >= kFirstBlock && type <= kLastBlock; }
inline bool isPlain(int type) { return type > kInstruction && type < kComposite; }
inline bool isComposite(int type) { return type >= kComposite; }
inline bool isXor(int type) { return type >= kXorContact && type <= kXorfContact; }

}  // namespace vqNodeType

// Flag of a node that holds a function-block output connection.
constexpr uint32_t kBlockOutputFlag = 0x8000;

// The grid code that an element of a type places; 0 for a type that places none of its own.
int gridCodeOf(int type);

class ReverserNode {
public:
    ReverserNode() = default;
    ReverserNode(const ReverserNode&) = delete;
    ReverserNode& operator=(const ReverserNode&) = delete;
    virtual ~ReverserNode() = default;

    virtual int reduceInside() { return 0; }
    virtual void setVisits(int v) { visits = v; }
    virtual int outputCount() { return 0; }
    virtual int hasLinks() { return 0; }
    virtual int isOutput() { return 0; }
    virtual int typeCode() const = 0;
    virtual int reducePass1(IList& path) = 0;
    virtual int reducePass2(IList& path) = 0;
    virtual int reducePass3(IList& path) = 0;
    virtual int reducePass4(IList& path) = 0;
    virtual int reducePass5(IList& path) = 0;
    virtual CellPair size() = 0;
    virtual void place(CellPair& position, CellPair extent) = 0;
    virtual CellPair inputSize() = 0;
    virtual int findByText(const vqString& text, int type) = 0;

    void setId(int value) { id = value; }
    void addFlags(uint32_t bits) { flags |= bits; }

    int32_t id = -999;
    int32_t visits = 0;
    uint32_t flags = 0;
    // The list that holds the node; set by the list.
    NodeList* list = nullptr;
};

class JunctionNode : public ReverserNode {
public:
    JunctionNode() = default;

    int reduceInside() override;
    int hasLinks() override { return inputs.count() > 0 || outputs.count() > 0; }
    int typeCode() const override { return vqNodeType::kJunction; }
    // Each pass walks on through the outputs and tries its merge rule here; 1 when something
    // was merged.
    int reducePass1(IList& path) override;
    int reducePass2(IList& path) override;
    int reducePass3(IList& path) override;
    int reducePass4(IList& path) override;
    int reducePass5(IList& path) override;
    CellPair size() override;
    // A junction is never placed: status 3.
    void place(CellPair& position, CellPair extent) override;
    CellPair inputSize() override;
    int findByText(const vqString&, int) override { return 0; }

    // 1 when the list is full (status 12).
    virtual int addInput(int element);
    virtual int addOutput(int element);
    virtual void removeInput(int element) { inputs.remove(element); }
    virtual void removeOutput(int element) { outputs.remove(element); }
    virtual int replaceInput(int oldId, int newId) { return inputs.replace(oldId, newId); }
    virtual int replaceOutput(int oldId, int newId) { return outputs.replace(oldId, newId); }
    virtual int numInputs() { return inputs.count(); }
    virtual int numOutputs() { return outputs.count(); }
    virtual int outputAt(int i) { return outputs.at(i); }

    // The merge rules; each appends the composite it makes and returns 1.
    virtual int mergeSeries();
    virtual int mergeParallel();
    virtual int mergeWithRail();
    virtual int mergeOutputBranch();
    virtual int mergeOutputs(int force);

    IList inputs;
    IList outputs;
    int32_t firstProgress = 999;

protected:
    bool isRail() const { return typeCode() == vqNodeType::kRail; }
    // Passes 1, 2 and 5: the merge rule first, then the outputs that are not outputs.
    int walkPass(int pass, IList& path);
    // False (with status 1 or 12) when id cannot join the path.
    bool enterPath(IList& path);
};

class RailNode : public JunctionNode {
public:
    void setVisits(int) override { visits = 255; }
    int hasLinks() override { return 0; }
    int typeCode() const override { return vqNodeType::kRail; }
    // The start of a fan's sub-network also takes in a branch of the main rail that ends where
    // one of its own outputs ends.
    int mergeParallel() override;
    // Places the rail's outputs one below the other from position.
    void place(CellPair& position, CellPair extent) override;
    int findByText(const vqString& text, int type) override;
};

class NodeList {
public:
    static constexpr int kSlots = 300;
    static constexpr int kLastJunction = 99;
    static constexpr int kFirstElement = 101;

    NodeList();
    ~NodeList();
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    // The list of the rung builder made last; null once that list is gone.
    static NodeList* current();
    void makeCurrent();

    void reset();
    // Merges the network from node start until nothing more merges; the status says why not
    // when the rail does not end with a single element.
    void reduce(int start);
    ReverserNode* at(int slot) const { return slot >= 0 && slot < kSlots ? nodes_[slot] : nullptr; }
    // The junction of an id 0..99, the element or block of a slot; null when there is none.
    JunctionNode* junction(int id) const;
    InstructionNode* element(int id) const;
    BlockNode* block(int id) const;
    // Takes the node into the next free slot; a full list deletes it, sets status 12 and
    // returns null.
    ReverserNode* append(ReverserNode* node);
    int connect(int from, int element, int to);
    void splice(int from, int element, int to, int oldOut, int oldIn);
    // The next junction id; -1 with status 12 when all 99 are used.
    int newJunction();
    int countLinkedJunctions() const;
    // The element of a graphic code between junctions from and to; null when the code has
    // no element (message 6003 shown) or the list is full.
    InstructionNode* makeNode(int code, int line, int from, int to, const char* text);
    void resetSlot(int slot);

    CellPair measure();
    CellPair extent();
    void growExtent(int rows, int columns);
    int placeAll(CellPair extent, vqLadderGrid& grid);

    void pushOutputs(int slot);
    void emitStack();
    int emitRailTexts();

    // Writing the open line of the text stack; a refused write sets status 12.
    void write(const char* text);
    void write(const vqString& text) { write(static_cast<const char*>(text)); }
    void closeLine();
    void clearLine();
    // Pushing onto the emit or place stack; a full stack sets status 12.
    void pushEmit(int id);
    void pushPlace(int row);

    int status() const { return status_; }
    void setStatus(int s) { status_ = s; }
    int nesting() const { return nesting_; }
    void setNesting(int n) { nesting_ = n; }
    int nextFree() const { return nextFree_; }
    int highestJunction() const { return highestJunction_; }
    vqLadderGrid* grid() const { return grid_; }
    void setGrid(vqLadderGrid* g) { grid_ = g; }
    TextStack& texts() { return texts_; }
    NodeStack& emits() { return emits_; }
    NodeStack& places() { return places_; }
    IList& sharedSet() { return shared_; }

private:
    void rebuild(int junctions);
    void raiseJunction(int id);
    bool validJunction(int id);

    int32_t nesting_ = 0;
    int32_t status_ = 0;
    int32_t nextFree_ = kFirstElement;
    int32_t highestJunction_ = 1;
    ReverserNode* nodes_[kSlots] = {};
    CellPair extent_;

    vqLadderGrid* grid_ = nullptr;
    TextStack texts_;
    NodeStack emits_;
    NodeStack places_;
    IList shared_;
};

// ---- elements ----

class InstructionNode : public ReverserNode {
public:
    InstructionNode();

    int typeCode() const override { return vqNodeType::kInstruction; }
    int reducePass1(IList& path) override;
    int reducePass2(IList& path) override;
    int reducePass3(IList& path) override;
    int reducePass4(IList& path) override;
    int reducePass5(IList& path) override;
    CellPair size() override { return {1, 1}; }
    // The contact rule: an element on the left rail stands in column 0.
    void place(CellPair& position, CellPair extent) override;
    CellPair inputSize() override { return size(); }
    int findByText(const vqString& text, int type) override;

    virtual void detach();
    virtual void clearLinks() { inJunction_ = outJunction_ = 0; }
    virtual int setInJunction(int j) { return inJunction_ = j; }
    virtual int inJunction() { return inJunction_; }
    virtual int setOutJunction(int j) { return outJunction_ = j; }
    virtual int outJunction() { return outJunction_; }
    virtual void setText(const vqString& t) { text = t; }
    virtual int setCellInfo(int info) { return cellInfo = info; }
    virtual void emitText(int mode) = 0;
    virtual CellPair position() { return position_; }
    virtual CellPair outputSize() { return {0, 0}; }

    void setPosition(CellPair p) { position_ = p; }
    void setJunctionPair(CellPair p) { junctionPair = p; }

    vqString text;
    int32_t cellInfo = 0;
    CellPair junctionPair{-1, -1};

protected:
    // The pass of the output junction; 0 for a block or an element ending on no junction.
    int forward(int pass, IList& path);
    void placeCell();
    // The operand, while the text stack has room for it.
    void writeOperand();

    int32_t inJunction_ = 0;
    int32_t outJunction_ = 0;
    CellPair position_;
};

class ContactNode : public InstructionNode {
public:
    int typeCode() const override { return vqNodeType::kContact; }
    void emitText(int mode) override;

protected:
    virtual const char* prefix() const { return "   "; }
};

#define MZ_CONTACT(Name, Type, Prefix)                                                                                 \
    class Name : public ContactNode {                                                                                  \
    public:                                                                                                            \
        int typeCode() const override { return Type; }                                                                 \
                                                                                                                       \
    protected:                                                                                                         \
        const char* prefix() const override { return Prefix; }                                                         \
    };
MZ_CONTACT(RisingContactNode, vqNodeType::kRisingContact, "R   ")
MZ_CONTACT(FallingContactNode, vqNodeType::kFallingContact, "F   ")
MZ_CONTACT(NegatedContactNode, vqNodeType::kNegatedContact, "N   ")
#undef MZ_CONTACT

class BlockOutputNode : public ContactNode {
public:
    BlockOutputNode() { addFlags(kBlockOutputFlag); }
    int typeCode() const override { return vqNodeType::kBlockOutput; }
};

class CompareContactNode : public ContactNode {
public:
    int typeCode() const override { return vqNodeType::kCompareContact; }
    CellPair size() override { return {1, 2}; }
    void emitText(int mode) override;
};

// OPEN, SHORT and the wire write a constant; OPEN and SHORT refuse to stand behind "(".
class OpenNode : public ContactNode {
public:
    int typeCode() const override { return vqNodeType::kOpen; }
    void emitText(int mode) override;

protected:
    virtual const char* constant() const { return "   0"; }
};

class ShortNode : public OpenNode {
public:
    int typeCode() const override { return vqNodeType::kShort; }

protected:
    const char* constant() const override { return "   1"; }
};

class WireNode : public ContactNode {
public:
    int typeCode() const override { return vqNodeType::kWire; }
    void emitText(int mode) override;
};

// The XOR family writes its own mnemonic in place of the one the caller wrote.
class XorContactNode : public ContactNode {
public:
    int typeCode() const override { return vqNodeType::kXorContact; }
    void emitText(int mode) override;

protected:
    const char* prefix() const override { return "XOR   "; }
};

#define MZ_XOR(Name, Type, Prefix)                                                                                     \
    class Name : public XorContactNode {                                                                               \
    public:                                                                                                            \
        int typeCode() const override { return Type; }                                                                 \
                                                                                                                       \
    protected:                                                                                                         \
        const char* prefix() const override { return Prefix; }                                                         \
    };
MZ_XOR(XornContactNode, vqNodeType::kXornContact, "XORN  ")
MZ_XOR(XorfContactNode, vqNodeType::kXorfContact, "XORF  ")
MZ_XOR(XorrContactNode, vqNodeType::kXorrContact, "XORR  ")
#undef MZ_XOR

class CoilNode : public InstructionNode {
public:
    int typeCode() const override { return vqNodeType::kCoil; }
    int outputCount() override { return 1; }
    int isOutput() override { return 1; }
    // The coil rule: the position as given.
    void place(CellPair& position, CellPair extent) override;
    void emitText(int mode) override;
    CellPair outputSize() override { return size(); }

protected:
    // The line's text before the operand; hasOperand false for the fixed words.
    virtual const char* prefix(int) const { return "ST   "; }
    virtual bool hasOperand() const { return true; }
    virtual const char* suffix() const { return ""; }
};

#define MZ_COIL(Name, Type, Prefix, Operand)                                                                           \
    class Name : public CoilNode {                                                                                     \
    public:                                                                                                            \
        int typeCode() const override { return Type; }                                                                 \
                                                                                                                       \
    protected:                                                                                                         \
        const char* prefix(int) const override { return Prefix; }                                                      \
        bool hasOperand() const override { return Operand; }                                                           \
    };
MZ_COIL(NegatedCoilNode, vqNodeType::kNegatedCoil, "STN   ", true)
MZ_COIL(ResetCoilNode, vqNodeType::kResetCoil, "R     ", true)
MZ_COIL(SetCoilNode, vqNodeType::kSetCoil, "S     ", true)
MZ_COIL(StxCoilNode, vqNodeType::kStxCoil, "STX   ", true)
MZ_COIL(ReturnNode, vqNodeType::kReturn, "RET", false)
MZ_COIL(McsNode, vqNodeType::kMcs, "MCS", false)
MZ_COIL(McrNode, vqNodeType::kMcr, "MCR", false)
MZ_COIL(StepJumpNode, vqNodeType::kStepJump, "#", true)
MZ_COIL(StepDeactivateNode, vqNodeType::kStepDeactivate, "#D", true)
MZ_COIL(SubroutineCallNode, vqNodeType::kSubroutineCall, "", true)
#undef MZ_COIL

class OperateBlockNode : public CoilNode {
public:
    int typeCode() const override { return vqNodeType::kOperateBlock; }
    CellPair size() override { return {1, 4}; }

protected:
    const char* prefix(int) const override { return "[ "; }
    const char* suffix() const override { return " ]"; }
};

class JumpNode : public CoilNode {
public:
    int typeCode() const override { return vqNodeType::kJump; }

protected:
    const char* prefix(int mode) const override { return mode ? "JMPC   " : "JMP    "; }
};

class EndNode : public CoilNode {
public:
    int typeCode() const override { return vqNodeType::kEnd; }

protected:
    const char* prefix(int mode) const override { return mode ? "ENDC" : "END"; }
    bool hasOperand() const override { return false; }
};

// The line that feeds a block's input pin; its block places it.
class BlockInputNode : public CoilNode {
public:
    int typeCode() const override { return vqNodeType::kBlockInput; }
    void place(CellPair& position, CellPair extent) override;

protected:
    const char* prefix(int) const override { return ""; }
};

// ---- function blocks ----

class BlockNode : public InstructionNode {
public:
    static constexpr int kPins = 4;

    int reduceInside() override;
    int typeCode() const override { return vqNodeType::kBlock; }
    CellPair size() override;
    void place(CellPair& position, CellPair extent) override;
    void emitText(int mode) override;

    // Row of an input pin name, -1 when the block has none of that name.
    int inputPinOf(const vqString& name) const;

    vqString inputNames[kPins];
    vqString outputNames[kPins];
    int32_t inputConnections[kPins] = {};
    int32_t outputConnections[kPins] = {};
    int32_t inputNetworks[kPins] = {};
    int32_t outputNetworks[kPins] = {};
    int32_t inputPinCount = 0;
    int32_t outputPinCount = 0;
    CellPair blockSize{-1, -1};
    CellPair inputArea;
    CellPair outputArea;

protected:
    BlockNode(std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs);

private:
    int column() const { return position_.second; }
    // Moves the block one column to the right; false when the status stops the routing.
    bool shift(int k);
    void route();
    void layOutOutputs(CellPair& extent);
    void placeOutput(int k, int offset, int row, CellPair extent);
    void widen(int k, int offset, CellPair& extent);
    void redraw();
    int networkRows(int k, bool output);
};

#define MZ_BLOCK(Name, Type, Inputs, Outputs)                                                                          \
    class Name : public BlockNode {                                                                                    \
    public:                                                                                                            \
        Name() : BlockNode(Inputs, Outputs) {}                                                                         \
        int typeCode() const override { return Type; }                                                                 \
    };
#define MZ_PINS(...)                                                                                                   \
    {                                                                                                                  \
        __VA_ARGS__                                                                                                    \
    }
MZ_BLOCK(TimerBlockNode, 251, MZ_PINS("IN"), MZ_PINS("Q"))
MZ_BLOCK(CounterBlockNode, 252, MZ_PINS("R", "S", "CU", "CD"), MZ_PINS("E", "D", "F"))
MZ_BLOCK(DrumBlockNode, 253, MZ_PINS("R", "U"), MZ_PINS("F"))
MZ_BLOCK(RegisterBlockNode, 254, MZ_PINS("R", "I", "O"), MZ_PINS("E", "F"))
MZ_BLOCK(PwmBlockNode, 255, MZ_PINS("IN"), MZ_PINS())
MZ_BLOCK(StepCounterBlockNode, 256, MZ_PINS("R", "CU", "CD"), MZ_PINS())
MZ_BLOCK(ShiftRegisterBlockNode, 257, MZ_PINS("R", "CU", "CD"), MZ_PINS())
MZ_BLOCK(MessageBlockNode, 258, MZ_PINS("R"), MZ_PINS("D", "E"))
MZ_BLOCK(FastCounterBlockNode, 259, MZ_PINS("IN", "S"), MZ_PINS("F", "TH0", "TH1"))
MZ_BLOCK(PulseBlockNode, 260, MZ_PINS("IN", "R"), MZ_PINS("Q", "D"))
#undef MZ_PINS
#undef MZ_BLOCK

// ---- composites ----

class CompositeNode : public InstructionNode {
public:
    int outputCount() override { return containedOutputs; }
    int typeCode() const override { return vqNodeType::kComposite; }
    // Both parts are known once the composite is measured.
    CellPair inputSize() override
    {
        size();
        return cachedInputSize;
    }
    int findByText(const vqString& text, int type) override;
    CellPair outputSize() override
    {
        size();
        return cachedOutputSize;
    }
    // Links the composite into the network in place of its children.
    virtual void build(int a, int childA, int b, int childB, IList& set) = 0;
    virtual int setOutputCount(int n) { return containedOutputs = n; }

    int32_t firstChild = 0;
    int32_t secondChild = 0;
    int32_t sizeKnown = 0;
    CellPair cachedSize;
    CellPair cachedInputSize;
    CellPair cachedOutputSize;
    int32_t containedOutputs = 0;

protected:
    InstructionNode* first() const;
    InstructionNode* second() const;
    // Series, parallel and condition-output share this: children, the joined-outputs check
    // and the flags.
    void adopt(int childA, int childB);
    // Writes the mnemonic, then X in mode 1 one nesting level down, then ")".
    void bracket(InstructionNode* x, const char* mnemonic);
    // A vertical link from row r1 down to row r2 at column x.
    void vertical(int r1, int r2, int x);
};

class SeriesNode : public CompositeNode {
public:
    int typeCode() const override { return vqNodeType::kSeries; }
    void build(int a, int childA, int b, int childB, IList& set) override;
    CellPair size() override;
    void place(CellPair& position, CellPair extent) override;
    void emitText(int mode) override;
};

class ParallelNode : public CompositeNode {
public:
    int typeCode() const override { return vqNodeType::kParallel; }
    void build(int a, int childA, int b, int childB, IList& set) override;
    CellPair size() override;
    void place(CellPair& position, CellPair extent) override;
    void emitText(int mode) override;
};

class ConditionOutputNode : public CompositeNode {
public:
    int typeCode() const override { return vqNodeType::kConditionOutput; }
    void build(int a, int childA, int b, int childB, IList& set) override;
    CellPair size() override;
    void place(CellPair& position, CellPair extent) override;
    void emitText(int mode) override;
};

class OutputFanNode : public CompositeNode {
public:
    int typeCode() const override { return vqNodeType::kOutputFan; }
    void build(int a, int childA, int b, int childB, IList& set) override;
    CellPair size() override;
    void place(CellPair& position, CellPair extent) override;
    void emitText(int mode) override;
};

// The stack instructions of an output fan: each stands before one branch.
class MpsNode : public CompositeNode {
public:
    int typeCode() const override { return vqNodeType::kMps; }
    void build(int a, int childA, int b, int childB, IList& set) override;
    CellPair size() override { return {0, 0}; }
    void place(CellPair& position, CellPair) override { position_ = position; }
    void emitText(int mode) override;

protected:
    virtual const char* word() const { return "MPS"; }
    // The start junction of the fan's sub-network.
    int32_t start_ = 0;
};

class MrdNode : public MpsNode {
public:
    int typeCode() const override { return vqNodeType::kMrd; }

protected:
    const char* word() const override { return "MRD"; }
};

class MppNode : public MpsNode {
public:
    int typeCode() const override { return vqNodeType::kMpp; }
    void build(int a, int childA, int b, int childB, IList& set) override;

protected:
    const char* word() const override { return "MPP"; }
};
