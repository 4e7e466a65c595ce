/*
 * Builds the node network of one rung, lays it out on a grid and writes it out as instruction
 * text. Elements are created from graphic codes, appended to free slots and connected to junctions
 * by id; the merge passes travel from an element to its output junction through forward. Once the
 * network hangs on rail 0, placing and emitting both start from that rail's outputs: placing fills
 * cells, emitting runs ids through a stack while each element completes a text line. Trouble is
 * recorded in the list's status, where a later code overwrites an earlier one, and work often
 * continues. reset prepares the list for another rung.
 */
#include "model/ladder/vqNodes.h"

#include <vector>

#include "common/vqStatus.h"
#include "model/ladder/vqLadderGrid.h"

using namespace vqNodeType;

// Not an exact mirror of createElement: a wire is created from code 45 but drawn as 6. The default
// branch maps types 253 to 260 onto 140 to 147, so 255 gives 142; timer and counter, 251 and 252,
// lie below that range and have their own cases. Composites get 0.
int gridCodeOf(int type)
{
    switch (type) {
    case kContact: return 2;
    case kRisingContact: return 4;
    case kFallingContact: return 5;
    case kBlockOutput: return 171;
    case kNegatedContact: return 3;
    case kCompareContact: return 17;
    case kOpen: return 30;
    case kShort: return 31;
    case kXorContact: return 32;
    case kXornContact: return 37;
    case kXorrContact: return 39;
    case kXorfContact: return 38;
    case kWire: return 6;
    case kCoil: return 12;
    case kBlockInput: return 170;
    case kOperateBlock: return 10;
    case kSetCoil: return 15;
    case kResetCoil: return 14;
    case kMcs: return 35;
    case kMcr: return 36;
    case kNegatedCoil: return 13;
    case kJump: return 16;
    case kSubroutineCall: return 180;
    case kEnd: return 34;
    case kReturn: return 33;
    case kStepJump: return 40;
    case kStepDeactivate: return 41;
    case kStxCoil: return 42;
    case kTimerBlock: return 19;
    case kCounterBlock: return 18;
    default: return type >= 253 && type <= kLastBlock ? 140 + (type - 253) : 0;
    }
}

// ---- JunctionNode ----

int JunctionNode::reduceInside()
{
    if (!list) return 0;
    // A block takes its pin networks out of this very list, so walk a copy.
    IList blocks = outputs;
    int found = 0;
    for (int i = 0; i < blocks.count(); ++i) {
        ReverserNode* n = list->at(blocks.at(i));
        if (n && isBlock(n->typeCode())) {
            n->reduceInside();
            // Reports that a block was met, not that anything inside it merged.
            found = 1;
        }
    }
    return found;
}

// Outputs stand one below the other, so rows add up and the widest one sets the columns: outputs
// of 1 x 3 and 2 x 5 give 3 x 5.
CellPair JunctionNode::size()
{
    CellPair s;
    if (!list) return s;
    for (int i = 0; i < outputs.count(); ++i)
        if (InstructionNode* e = list->element(outputs.at(i))) {
            CellPair t = e->size();
            s.first += t.first;
            s.second = maxOf(s.second, t.second);
        }
    return s;
}

CellPair JunctionNode::inputSize()
{
    CellPair s;
    if (!list) return s;
    for (int i = 0; i < outputs.count(); ++i)
        if (InstructionNode* e = list->element(outputs.at(i))) {
            CellPair t = e->inputSize();
            s.first += t.first;
            s.second = maxOf(s.second, t.second);
        }
    return s;
}

void JunctionNode::place(CellPair&, CellPair)
{
    if (list) list->setStatus(vqReverser::kInvalidLogic);
}

int JunctionNode::addInput(int element)
{
    int r = inputs.add(element);
    if (r && list) list->setStatus(vqReverser::kTooBig);
    return r;
}

int JunctionNode::addOutput(int element)
{
    int r = outputs.add(element);
    if (r && list) list->setStatus(vqReverser::kTooBig);
    return r;
}

// ---- RailNode ----

void RailNode::place(CellPair& position, CellPair extent)
{
    if (!list) return;
    CellPair cursor = position;
    IList order = outputs;
    for (int i = 0; i < order.count(); ++i) {
        InstructionNode* e = list->element(order.at(i));
        if (!e) continue;
        CellPair s = e->size();
        const int t = e->typeCode();
        if (t == kJump || t == kEnd || t == kReturn || t == kMcr) {
            // An unconditional jump, end, return or MCR stands against the right rail.
            CellPair p(cursor.first, extent.second - s.second);
            // With 11 columns and an element one column wide this is column 10, and the link cells
            // fill the row from the start column up to column 9.
            e->place(p, extent);
            if (list->grid() && p.second > position.second)
                list->grid()->fillRow(position.second, p.second - 1, cursor.first);
        } else {
            // A copy, because place takes the position by reference and may move it to column 0;
            // the cursor must keep its column for the outputs that follow.
            CellPair p = cursor;
            e->place(p, extent);
        }
        cursor.first += s.first;
    }
}

int RailNode::findByText(const vqString& text, int type)
{
    if (!list) return 0;
    for (int i = 0; i < outputs.count(); ++i)
        if (InstructionNode* e = list->element(outputs.at(i)))
            if (int r = e->findByText(text, type)) return r;
    return 0;
}

// ---- NodeList ----

namespace {
// Not an owner: the list's destructor clears it so that it never points to a destroyed list.
NodeList* currentList = nullptr;

// The new node belongs to the caller until append takes it. Code 6, the horizontal link, has no
// element here and gives null like an unknown code.
InstructionNode* createElement(int code)
{
    switch (code) {
    case 2: return new ContactNode;
    case 3: return new NegatedContactNode;
    case 4: return new RisingContactNode;
    case 5: return new FallingContactNode;
    case 10: return new OperateBlockNode;
    case 12: return new CoilNode;
    case 13: return new NegatedCoilNode;
    case 14: return new ResetCoilNode;
    case 15: return new SetCoilNode;
    case 16: return new JumpNode;
    case 17: return new CompareContactNode;
    case 18: return new CounterBlockNode;
    case 19: return new TimerBlockNode;
    case 30: return new OpenNode;
    case 31: return new ShortNode;
    case 32: return new XorContactNode;
    case 33: return new ReturnNode;
    case 34: return new EndNode;
    case 35: return new McsNode;
    case 36: return new McrNode;
    case 37: return new XornContactNode;
    case 38: return new XorfContactNode;
    case 39: return new XorrContactNode;
    case 40: return new StepJumpNode;
    case 41: return new StepDeactivateNode;
    case 42: return new StxCoilNode;
    case 45: return new WireNode;
    case 140: return new DrumBlockNode;
    case 141: return new RegisterBlockNode;
    case 142: return new PwmBlockNode;
    case 143: return new StepCounterBlockNode;
    case 144: return new ShiftRegisterBlockNode;
    case 145: return new MessageBlockNode;
    case 146: return new FastCounterBlockNode;
    case 147: return new PulseBlockNode;
    case 170: return new BlockInputNode;
    case 171: return new BlockOutputNode;
    case 180: return new SubroutineCallNode;
    default: return nullptr;
    }
}
}  // namespace

NodeList::NodeList() { rebuild(kLastJunction); }

NodeList::~NodeList()
{
    for (ReverserNode*& n : nodes_) {
        delete n;
        n = nullptr;
    }
    if (currentList == this) currentList = nullptr;
}

NodeList* NodeList::current() { return currentList; }

void NodeList::makeCurrent() { currentList = this; }

// Renews slots 0 up to the given junction and deletes all elements; junctions above it are kept as
// they are, so the caller must know that they are unlinked. Slot 100 stays empty, as elements
// start at 101.
void NodeList::rebuild(int junctions)
{
    status_ = 0;
    for (int i = 0; i <= junctions && i <= kLastJunction; ++i) {
        delete nodes_[i];
        ReverserNode* n = i == 0 ? new RailNode : new JunctionNode;
        n->setId(i);
        n->list = this;
        nodes_[i] = n;
    }
    for (int i = kLastJunction + 1; i < kSlots; ++i) {
        delete nodes_[i];
        nodes_[i] = nullptr;
    }
    // Junction 1 counts as taken from the start, so newJunction first hands out 2.
    highestJunction_ = 1;
    nextFree_ = kFirstElement;
}

void NodeList::reset()
{
    nesting_ = 0;
    extent_ = CellPair();
    emits_.reset();
    places_.reset();
    // With no element appended and no junction raised above 1, the nodes are kept and only the
    // status is cleared.
    if (nextFree_ == kFirstElement && highestJunction_ == 1) {
        status_ = 0;
        return;
    }
    // Junctions past the highest id were never linked by connect; renew any that were linked
    // some other way, or that a fan turned into a rail.
    int renew = highestJunction_;
    // rebuild renews one unbroken range, so the last used junction decides its end: with 5 as the
    // highest id and links found on 40, junctions 0 to 40 are renewed.
    for (int i = renew + 1; i <= kLastJunction; ++i) {
        // The cast holds because slots 0 to 99 contain only junctions or rails, and a rail is a
        // junction.
        JunctionNode* j = static_cast<JunctionNode*>(nodes_[i]);
        if (j->typeCode() != kJunction || j->inputs.count() || j->outputs.count()) renew = i;
    }
    rebuild(renew);
}

JunctionNode* NodeList::junction(int id) const
{
    if (id < 0 || id > kLastJunction) return nullptr;
    return static_cast<JunctionNode*>(nodes_[id]);
}

InstructionNode* NodeList::element(int id) const
{
    if (id < kFirstElement || id >= kSlots) return nullptr;
    return dynamic_cast<InstructionNode*>(nodes_[id]);
}

BlockNode* NodeList::block(int id) const
{
    if (id < kFirstElement || id >= kSlots) return nullptr;
    return dynamic_cast<BlockNode*>(nodes_[id]);
}

// Ownership passes to the list even on failure, so the caller must not touch the node after a null
// result. Slots are handed out upwards and not reused before a rebuild; 101 to 299 leaves room for
// 199 elements, composites included.
ReverserNode* NodeList::append(ReverserNode* node)
{
    if (!node) return nullptr;
    if (nextFree_ >= kSlots) {
        delete node;
        status_ = vqReverser::kTooBig;
        return nullptr;
    }
    nodes_[nextFree_] = node;
    node->setId(nextFree_);
    node->list = this;
    ++nextFree_;
    return node;
}

bool NodeList::validJunction(int id)
{
    if (id >= 0 && id <= kLastJunction) return true;
    status_ = id > kLastJunction ? vqReverser::kTooBig : vqReverser::kInvalidLogic;
    return false;
}

void NodeList::raiseJunction(int id)
{
    if (id > highestJunction_ && id <= kLastJunction) highestJunction_ = id;
}

int NodeList::connect(int from, int element, int to)
{
    InstructionNode* e = this->element(element);
    if (!e) {
        status_ = vqReverser::kInvalidLogic;
        return 1;
    }
    // Both ends are checked before either is linked, so a refused call leaves no half-made
    // connection.
    if (!validJunction(from) || !validJunction(to)) return 1;
    e->setInJunction(from);
    junction(from)->addOutput(element);
    e->setOutJunction(to);
    int r = junction(to)->addInput(element);
    raiseJunction(from);
    raiseJunction(to);
    return r;
}

// Puts an element in the place of two others. With A from 1 to 2 and B from 2 to 3, a splice from
// 1 to 3 replaces A in the outputs of 1 and B in the inputs of 3; detaching then removes both from
// junction 2. The old elements stay in their slots, so a composite can still reach them as
// children.
void NodeList::splice(int from, int element, int to, int oldOut, int oldIn)
{
    InstructionNode* e = this->element(element);
    if (!e) {
        status_ = vqReverser::kInvalidLogic;
        return;
    }
    if (!validJunction(from) || !validJunction(to)) return;
    e->setInJunction(from);
    e->setOutJunction(to);
    junction(from)->replaceOutput(oldOut, element);
    junction(to)->replaceInput(oldIn, element);
    raiseJunction(from);
    raiseJunction(to);
    for (int old : {oldOut, oldIn})
        if (InstructionNode* o = this->element(old)) {
            // detach finds the junctions through the element's own links, so it must run before
            // clearLinks sets them to 0.
            o->detach();
            o->clearLinks();
        }
}

int NodeList::newJunction()
{
    if (highestJunction_ >= kLastJunction) {
        status_ = vqReverser::kTooBig;
        return -1;
    }
    // Continues from the highest id seen, including ids that connect was given: after a connection
    // to 7 the next one is 8.
    return ++highestJunction_;
}

// Rails report no links, so slot 0 and any junction turned into a rail do not count.
int NodeList::countLinkedJunctions() const
{
    int n = 0;
    for (int i = 0; i <= kLastJunction; ++i)
        if (nodes_[i] && nodes_[i]->hasLinks()) ++n;
    return n;
}

InstructionNode* NodeList::makeNode(int code, int line, int from, int to, const char* text)
{
    InstructionNode* e = createElement(code);
    if (!e) {
        vqStatus(6003).show(vqStatus::last);
        return nullptr;
    }
    if (!append(e)) return nullptr;
    e->setCellInfo(line);
    vqString t(text ? text : "");
    e->setText(t.trim());
    connect(from, e->id, to);
    // Keeps the original junctions. The live links are cleared when the element is merged, yet
    // place still has to know whether it began on the left rail.
    e->setJunctionPair(CellPair(from, to));
    return e;
}

// Turns a junction into an empty rail and drops its links. Slot 0 is refused because it already
// holds the main rail.
void NodeList::resetSlot(int slot)
{
    if (slot < 1 || slot > kLastJunction) {
        status_ = vqReverser::kInvalidLogic;
        return;
    }
    delete nodes_[slot];
    RailNode* r = new RailNode;
    r->setId(slot);
    r->list = this;
    nodes_[slot] = r;
    // Keeps the slot within the range that reset renews.
    raiseJunction(slot);
}

CellPair NodeList::measure()
{
    CellPair s = nodes_[0]->size();
    // The result is never smaller than the 7 rows by 11 columns of the grid: a network of 3 x 14
    // gives 7 x 14.
    extent_ = CellPair(maxOf(s.first, 7), maxOf(s.second, 11));
    return extent_;
}

CellPair NodeList::extent()
{
    // Zero rows means not yet measured; a measured extent has at least 7.
    if (extent_.first == 0) measure();
    return extent_;
}

void NodeList::growExtent(int rows, int columns)
{
    extent_.first = maxOf(extent_.first, rows);
    extent_.second = maxOf(extent_.second, columns);
}

int NodeList::placeAll(CellPair extent, vqLadderGrid& grid)
{
    // Only the pointer is kept, and it remains set after the call, so the grid must outlive any
    // later placing or drawing through this list.
    grid_ = &grid;
    // Text written before placing is dropped here.
    texts_.clear();
    places_.reset();
    CellPair start(0, 0);
    nodes_[0]->place(start, extent);
    // Each row pushed during placing must have been popped again by now.
    if (!places_.atBottom()) status_ = vqReverser::kStackError;
    return status_;
}

void NodeList::pushOutputs(int slot)
{
    JunctionNode* j = junction(slot);
    if (!j) return;
    // Pushed last to first, so that the first output is popped and written first: for 101 and 102,
    // 101 ends on top.
    for (int i = j->outputs.count() - 1; i >= 0; --i) pushEmit(j->outputs.at(i));
}

void NodeList::emitStack()
{
    // Stops at the first negative entry and leaves it: the sentinel, or the mark a block puts
    // below its own networks.
    while (emits_.top() >= 0) {
        int id = emits_.pop();
        if (InstructionNode* e = element(id)) e->emitText(0);
    }
    // An emptied stack gets its sentinel back, so that the next run has an entry to stop at.
    if (emits_.count() == 0) emits_.push(NodeStack::kSentinel);
}

int NodeList::emitRailTexts()
{
    nesting_ = 0;
    // A linked junction means the network is not fully merged onto rails; nothing is written then,
    // and the count is the result. Zero means the texts were emitted.
    if (int n = countLinkedJunctions()) return n;
    pushOutputs(0);
    emitStack();
    return 0;
}

void NodeList::write(const char* text)
{
    if (!texts_.append(text)) status_ = vqReverser::kTooBig;
}

void NodeList::closeLine()
{
    if (!texts_.push()) status_ = vqReverser::kTooBig;
}

void NodeList::clearLine()
{
    if (!texts_.clearCurrent()) status_ = vqReverser::kTooBig;
}

void NodeList::pushEmit(int id)
{
    if (!emits_.push(id)) status_ = vqReverser::kTooBig;
}

void NodeList::pushPlace(int row)
{
    if (!places_.push(row)) status_ = vqReverser::kTooBig;
}

// ---- InstructionNode ----

InstructionNode::InstructionNode() : text(".") {}

// Carries a merge pass on to the junction where the element ends. Junction 0 stops the walk: it is
// the value of a cleared link as well as the rail's id.
int InstructionNode::forward(int pass, IList& path)
{
    if (isBlock(typeCode()) || outJunction_ == 0 || !list) return 0;
    JunctionNode* j = list->junction(outJunction_);
    if (!j) return 0;
    switch (pass) {
    case 1: return j->reducePass1(path);
    case 2: return j->reducePass2(path);
    case 3: return j->reducePass3(path);
    case 4: return j->reducePass4(path);
    default: return j->reducePass5(path);
    }
}

int InstructionNode::reducePass1(IList& path) { return forward(1, path); }
int InstructionNode::reducePass2(IList& path) { return forward(2, path); }
int InstructionNode::reducePass3(IList& path) { return forward(3, path); }
int InstructionNode::reducePass4(IList& path) { return forward(4, path); }
int InstructionNode::reducePass5(IList& path) { return forward(5, path); }

// Returns the element's id; 0 can mean no match because element ids start at 101.
int InstructionNode::findByText(const vqString& t, int type) { return t == text && type == typeCode() ? id : 0; }

void InstructionNode::detach()
{
    if (!list) return;
    if (JunctionNode* in = list->junction(inJunction_)) in->removeOutput(id);
    if (JunctionNode* out = list->junction(outJunction_)) out->removeInput(id);
}

void InstructionNode::placeCell()
{
    vqLadderGrid* g = list ? list->grid() : nullptr;
    if (!g) return;
    // Positions are held as row, column but the grid takes x, y, so position (2, 5) is cell (5,
    // 2).
    const int x = position_.second, y = position_.first;
    vqGridNode* c = g->cell(x, y);
    // A layout may be larger than the grid; elements beyond its edge are not drawn.
    if (!c) return;
    // The cell shows the operand; the grid copies the label over the element's span.
    c->label = text;
    g->setCell(x, y, unsigned(gridCodeOf(typeCode())), unsigned(cellInfo));
}

void InstructionNode::place(CellPair& pos, CellPair)
{
    const int t = typeCode();
    // The default pair of -1 counts as not on the rail, so only elements connected from junction 0
    // are pulled to column 0. The caller's position is changed along with them. A block output
    // keeps its position and draws no cell.
    if (junctionPair.first != 0 || t == kBlockOutput) {
        position_ = pos;
    } else {
        position_ = CellPair(pos.first, 0);
        pos = position_;
    }
    if (t != kBlockOutput) placeCell();
}

void InstructionNode::writeOperand()
{
    if (list && list->texts().count() < TextStack::kCapacity) list->write(text);
}

// ---- contacts ----

void ContactNode::emitText(int)
{
    if (!list) return;
    list->write(prefix());
    writeOperand();
    list->closeLine();
}

void CompareContactNode::emitText(int)
{
    if (!list) return;
    list->write("  [ ");
    writeOperand();
    list->write(" ]");
    list->closeLine();
}

namespace {
// The open entry holds "(" after its first character: the element is inside a bracket.
bool insideBracket(const vqString& entry) { return entry.findString("(", 1) >= 0; }
}  // namespace

void OpenNode::emitText(int)
{
    if (!list) return;
    // The status records the refusal, but the constant is still written and the line closed.
    if (insideBracket(list->texts().current())) list->setStatus(vqReverser::kOpenShortPlaced);
    list->write(constant());
    list->closeLine();
}

// Writes the same constant as SHORT, but without the bracket check.
void WireNode::emitText(int)
{
    if (!list) return;
    list->write("   1");
    list->closeLine();
}

void XorContactNode::emitText(int)
{
    if (!list) return;
    // Both checks read the open entry, so they must come before clearLine empties it. An entry of
    // AND passes and is replaced by the XOR mnemonic; one containing OR sets the status.
    const vqString& entry = list->texts().current();
    if (insideBracket(entry)) list->setStatus(vqReverser::kXorPlaced);
    if (entry.findString("OR", 0) >= 0) list->setStatus(vqReverser::kXorPlaced);
    list->clearLine();
    list->write(prefix());
    writeOperand();
    list->closeLine();
}

// ---- coils ----

void CoilNode::place(CellPair& pos, CellPair)
{
    position_ = pos;
    placeCell();
}

void CoilNode::emitText(int mode)
{
    if (!list) return;
    // The mode matters to jump and end only: 0, as emitStack passes, gives the unconditional JMP
    // or END, any other value JMPC or ENDC.
    list->write(prefix(mode));
    if (hasOperand()) writeOperand();
    list->write(suffix());
    list->closeLine();
    // An output may not stand inside a bracket; the line is closed all the same, so the text stack
    // stays in step.
    if (list->nesting() != 0) list->setStatus(vqReverser::kInvalidLogic);
}

// Records the position without drawing a cell.
void BlockInputNode::place(CellPair& pos, CellPair) { position_ = pos; }
