// Composites: what reduction makes of two or more elements (series, parallel, a condition with
// its output, an output fan and the stack instructions of its branches). Each stands in the
// network where its children stood, writes their lines with the mnemonics that join them, and
// lays them out in the grid with the wires and vertical links between them.
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqNodes.h"

using namespace vqNodeType;

// ---- CompositeNode ----

InstructionNode* CompositeNode::first() const { return list ? list->element(firstChild) : nullptr; }

InstructionNode* CompositeNode::second() const { return list ? list->element(secondChild) : nullptr; }

// A hit in the first child wins; the second is searched only when the first gave 0. The lookup
// goes through at() because the second child of an output fan is a junction, not an element.
int CompositeNode::findByText(const vqString& t, int type)
{
    if (!list) return 0;
    int r = 0;
    if (firstChild > 0)
        if (ReverserNode* n = list->at(firstChild)) r = n->findByText(t, type);
    if (!r && secondChild > 0)
        if (ReverserNode* n = list->at(secondChild)) r = n->findByText(t, type);
    return r;
}

// Both indices are stored before the children are looked up, since first() and second() read them.
// Nothing is returned, so each build() that calls this fetches the children again and stops if one
// is null.
void CompositeNode::adopt(int childA, int childB)
{
    firstChild = childA;
    secondChild = childB;
    InstructionNode* a = first();
    InstructionNode* b = second();
    if (!a || !b) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    if ((a->flags & kBlockOutputFlag) && (b->flags & kBlockOutputFlag))
        list->setStatus(vqReverser::kBlockOutputsJoined);
    // The parent carries the flags of both children, so this same test also works one level up,
    // where only the composite is seen.
    addFlags(a->flags | b->flags);
}

// The child is written in mode 1, without a load or AND of its own, because the opening mnemonic
// already stands in front of its first element. The nesting is raised only while the child is
// written and must be back before the closing bracket's line is closed.
void CompositeNode::bracket(InstructionNode* x, const char* mnemonic)
{
    list->write(mnemonic);
    list->setNesting(list->nesting() + 1);
    x->emitText(1);
    list->setNesting(list->nesting() - 1);
    list->write(")");
    list->closeLine();
}

// A link between two rows is kept in the upper one, so the last row is left out: joining rows 2
// and 5 passes rows 2 to 4. Without a grid nothing is drawn, and placing still works.
void CompositeNode::vertical(int r1, int r2, int x)
{
    if (vqLadderGrid* g = list->grid()) g->fillColumn(r1, r2 - 1, x);
}

namespace {

CompositeNode* asComposite(InstructionNode* n) { return dynamic_cast<CompositeNode*>(n); }

// Null for anything that is not a composite, so callers can use it to ask whether there is a last
// part at all.
InstructionNode* secondOf(InstructionNode* n)
{
    CompositeNode* c = asComposite(n);
    return c ? c->list->element(c->secondChild) : nullptr;
}

bool parallelWithoutOutputs(InstructionNode* n) { return n->typeCode() == kParallel && n->outputCount() == 0; }

// The row a stack node's branch pops from the place stack; a stack that holds only its
// sentinel is an error of the layout, not a row.
bool popRow(NodeList* list, int& row)
{
    // The top is looked at before it is popped, so the negative sentinel stays on the stack. On
    // failure row holds that sentinel and must not be used.
    row = list->places().top();
    if (row < 0) {
        list->setStatus(vqReverser::kStackError);
        return false;
    }
    list->places().pop();
    return true;
}

}  // namespace

// ---- SeriesNode ----

void SeriesNode::build(int, int childA, int, int childB, IList&)
{
    adopt(childA, childB);
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) return;
    containedOutputs = f->outputCount() + s->outputCount();
    // The ends come from the children, not from the arguments: the series runs from where the
    // first child began to where the second one ended, and the junction between them drops out.
    list->splice(f->inJunction(), id, s->outJunction(), f->id, s->id);
    // Zero is exempt because it is both the rail and the mark for "nothing follows": a series from
    // the rail that ends in an output has 0 at both ends without being a loop.
    if (inJunction_ == outJunction_ && inJunction_ != 0) list->setStatus(vqReverser::kShort);
}

CellPair SeriesNode::size()
{
    // The result is kept after the first call. The early return for a lost child leaves sizeKnown
    // at 0, so an incomplete size is never taken for a final one.
    if (sizeKnown) return cachedSize;
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) return cachedSize;
    const CellPair a = f->size(), b = s->size(), inA = f->inputSize(), inB = s->inputSize();
    // The second part starts below the outputs of the first, so its rows are counted from there,
    // while the columns add up. With a first part of 1 row, 2 columns and 1 output, and a second
    // of 1 by 1, the input is max(1, 1 + 1) = 2 rows by 3 columns.
    const CellPair input(maxOf(inA.first, f->outputCount() + inB.first), inA.second + inB.second);
    const CellPair output = s->outputSize();
    // The fan has to be tested first, as it also counts outputs and would otherwise fall into the
    // next case, which measures only input and output parts instead of the whole size.
    if (s->outputCount() && s->typeCode() == kOutputFan)
        cachedSize = CellPair(maxOf(a.first, b.first), a.second + b.second);
    else if (s->outputCount()) cachedSize = CellPair(maxOf(input.first, output.first), input.second + output.second);
    else if (f->outputCount()) cachedSize = CellPair(input.first, maxOf(a.second, input.second + output.second));
    else cachedSize = input;
    cachedInputSize = input;
    cachedOutputSize = output;
    sizeKnown = 1;
    return cachedSize;
}

// pos is both input and result: a child may move the start, as a parallel does when its lower
// branch begins further left, and the parent must go on from the moved place.
void SeriesNode::place(CellPair& pos, CellPair extent)
{
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    position_ = pos;
    const int ft = f->typeCode();
    if (ft == kMps) {
        // The first branch of a fan starts level with the fan's condition.
        CellPair p = position_;
        // This relies on the order of appending: OutputFanNode::build() appends its first stack
        // node right after the fan itself, so the fan has the id just before it.
        CompositeNode* fan = asComposite(list->element(f->id - 1));
        if (fan && fan->typeCode() == kOutputFan)
            if (InstructionNode* c = list->element(fan->firstChild)) {
                // The fan's condition has been placed by now, because OutputFanNode::place() does
                // that before it places the branches. In a composite condition the row is that of
                // its second part, while the column stays that of the whole.
                int r = c->position().first;
                if (CompositeNode* cc = asComposite(c))
                    if (InstructionNode* cs = list->element(cc->secondChild)) r = cs->position().first;
                p = CellPair(r, c->position().second);
            }
        f->place(p, extent);
    } else {
        f->place(position_, extent);
    }
    pos = position_;
    const CellPair inA = f->inputSize();
    // Right of the first part's input and below its outputs: from row 2, column 3, a first part
    // with 2 columns and 1 output puts the second at row 3, column 5.
    CellPair t(position_.first + f->outputCount(), position_.second + inA.second);
    s->place(t, extent);
    const CellPair sp = s->position();
    // The links can be drawn only now that the second part has its final row. The kMps branch
    // leaves its row on the place stack and the kMpp branch takes it off to draw one link over the
    // whole fan, so the branches must be placed in their order.
    if (ft == kMps) {
        list->pushPlace(sp.first);
    } else if (ft == kConditionOutput) {
        if (InstructionNode* out = secondOf(f)) vertical(out->position().first, sp.first, sp.second - 1);
    } else if (ft == kMpp) {
        int r;
        if (popRow(list, r)) vertical(r, sp.first, sp.second - 1);
    }
}

// The mode says what stands in front of the element: 0 starts with a load, 2 continues a series
// with AND, and 1 means that the mnemonic is already written. Two plain elements in mode 0 give LD
// and AND, in mode 2 AND twice.
void SeriesNode::emitText(int mode)
{
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    const bool fPlain = isPlain(f->typeCode());
    if (mode == 0 && fPlain) {
        list->write("LD");
        f->emitText(1);
    } else if (mode == 0) {
        f->emitText(0);
    } else if (mode == 2 && fPlain) {
        list->write("AND");
        f->emitText(1);
    } else if (mode == 2 && parallelWithoutOutputs(f)) {
        bracket(f, "AND(");
    } else if (mode == 2) {
        f->emitText(2);
    } else {
        f->emitText(1);
    }
    // A fan's branches are written from the emit stack after this element, so nothing can
    // follow it in series: the rung cannot be written as lines.
    if (f->typeCode() == kOutputFan) list->setStatus(vqReverser::kInvalidLogic);
    // Whatever the mode, the second part is joined by AND. Types from kConditionOutput on, and
    // series, put the AND in front of their own first element, so writing it here would double it;
    // a parallel without outputs needs brackets to be ANDed as a whole.
    const int st = s->typeCode();
    if (st >= kConditionOutput) {
        s->emitText(2);
    } else if (parallelWithoutOutputs(s)) {
        bracket(s, "AND(");
    } else if (st == kSeries || st == kParallel) {
        s->emitText(2);
    } else {
        list->write("AND");
        s->emitText(1);
    }
}

// ---- ParallelNode ----

void ParallelNode::build(int a, int childA, int b, int childB, IList&)
{
    adopt(childA, childB);
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) return;
    // Here kShort is the node type, while the status of that name belongs to vqReverser. One kWire
    // branch is enough for the error, but a single kShort beside another element is accepted.
    if (f->typeCode() == kWire || s->typeCode() == kWire || (f->typeCode() == kShort && s->typeCode() == kShort))
        list->setStatus(vqReverser::kShort);
    if (isXor(s->typeCode())) list->setStatus(vqReverser::kXorPlaced);
    containedOutputs = f->outputCount() + s->outputCount();
    // The composite takes the place of both branches between their near junction a and far
    // junction b.
    list->splice(a, id, b, f->id, s->id);
}

CellPair ParallelNode::size()
{
    if (sizeKnown) return cachedSize;
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) return cachedSize;
    const CellPair a = f->size(), b = s->size(), inA = f->inputSize(), inB = s->inputSize();
    // Branches stand one below the other, so rows add up and the wider one sets the columns: 1 by
    // 3 over 2 by 2 gives 3 by 3.
    cachedSize = CellPair(a.first + b.first, maxOf(a.second, b.second));
    cachedInputSize = CellPair(inA.first + inB.first, maxOf(inA.second, inB.second));
    cachedOutputSize = CellPair();
    sizeKnown = 1;
    return cachedSize;
}

void ParallelNode::place(CellPair& pos, CellPair extent)
{
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    position_ = pos;
    f->place(position_, extent);
    const CellPair inA = f->inputSize();
    // Only the input rows of the first branch push the second one down.
    CellPair t(position_.first + inA.first, position_.second);
    s->place(t, extent);
    const int wF = inA.second, wS = s->inputSize().second;
    const int cF = f->position().second, cS = s->position().second;
    // The composite begins where its lower branch does if that one starts further left and reaches
    // at least as far right. With the first at column 2, width 1, and the second at column 1,
    // width 2, both end at 3 and the start becomes column 1.
    if (cS < cF && cS + wS >= cF + wF) position_.second = cS;
    pos = position_;
    // The row where the first branch ends: the last part of a series.
    InstructionNode* right = f;
    // A series ends in its second child, which may be a series again, so the walk goes down until
    // another type is found. The closing link must start at that element's row, which can lie
    // below the branch's first row.
    while (right->typeCode() == kSeries) {
        InstructionNode* next = secondOf(right);
        if (!next) break;
        right = next;
    }
    const int rA = right->position().first, rF = f->position().first, rS = s->position().first;
    // These are the columns just behind each branch. The shorter one is extended by wire to the
    // longer: ends of 3 and 1 fill columns 1 and 2 in the second branch's row, and the link stands
    // in column 2.
    const int eF = cF + wF, eS = cS + wS;
    vqLadderGrid* g = list->grid();
    if (eS < eF) {
        if (g) g->fillRow(eS, eF - 1, rS);
        vertical(rA, rS, eF - 1);
    } else if (eS > eF) {
        if (g) g->fillRow(eF, eS - 1, rA);
        vertical(rA, rS, eS - 1);
    } else {
        vertical(rA, rS, eS - 1);
    }
    // Branches that start together are joined on their left too, unless that is the rail.
    if (cF == cS && cF != 0) vertical(rF, rS, cF - 1);
}

// Brackets around the whole are the parent's task. Two plain branches in mode 0 give LD and OR; as
// the second part of a series, the parent writes "AND(" first and calls this in mode 1.
void ParallelNode::emitText(int mode)
{
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    if (mode == 0 && isPlain(f->typeCode())) {
        list->write("LD");
        f->emitText(1);
    } else {
        f->emitText(mode);
    }
    if (isPlain(s->typeCode())) {
        list->write("OR");
        s->emitText(1);
    } else if (s->typeCode() == kOutputFan) {
        s->emitText(1);
    } else {
        bracket(s, "OR(");
    }
}

// ---- ConditionOutputNode ----

void ConditionOutputNode::build(int, int childA, int b, int childB, IList&)
{
    adopt(childA, childB);
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) return;
    // The second child counts as exactly one output, added to those the condition already holds.
    containedOutputs = f->outputCount() + 1;
    if (s->typeCode() == kMcr) list->setStatus(vqReverser::kMcrConditioned);
    if (s->typeCode() == kReturn) list->setStatus(vqReverser::kRetConditioned);
    const int in = f->inJunction();
    JunctionNode* inJ = list->junction(in);
    if (!inJ) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    // The composite takes over the condition's place at the input junction before the children are
    // unlinked; afterwards the later passes walk into the composite and no longer into them.
    inJ->replaceOutput(f->id, id);
    setInJunction(in);
    for (InstructionNode* child : {f, s}) {
        child->detach();
        child->clearLinks();
    }
    // This must come after the detaching: the output hung from this junction too, and would have
    // counted as something that follows.
    JunctionNode* mid = list->junction(b);
    if (mid && mid->numOutputs() > 0) {
        // The sequence goes on after the output.
        setOutJunction(b);
        mid->addInput(id);
    } else {
        setOutJunction(0);
    }
}

CellPair ConditionOutputNode::size()
{
    if (sizeKnown) return cachedSize;
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) return cachedSize;
    const CellPair b = s->size();
    // The output part also covers the rows of outputs inside the condition, since the new one is
    // put below them. With one output there and a 1 by 1 output here it is 2 rows by 1 column.
    cachedOutputSize = CellPair(f->outputCount() + b.first, b.second);
    cachedInputSize = f->inputSize();
    cachedSize =
        CellPair(maxOf(cachedInputSize.first, containedOutputs), cachedInputSize.second + cachedOutputSize.second);
    sizeKnown = 1;
    return cachedSize;
}

void ConditionOutputNode::place(CellPair& pos, CellPair extent)
{
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    position_ = pos;
    f->place(position_, extent);
    pos = position_;
    const CellPair fp = f->position(), inA = f->inputSize();
    const bool pin = s->typeCode() == kBlockInput;
    CellPair t;
    if (pin) {
        // A block input stands on its own pin's row when the network is not taller.
        t = CellPair(fp.first + f->outputCount(), fp.second + inA.second);
        int row = 0;
        // A pin that is not found gives no row below 0. The lower of the two rows is taken, so the
        // input never moves up into the rows of its own condition's outputs.
        if (BlockNode* blk = list->block(NodeList::kFirstElement)) row = maxOf(blk->inputPinOf(s->text), 0);
        t.first = maxOf(t.first, row);
    } else {
        // Outputs stand against the right edge of the rung.
        t = CellPair(position_.first + f->outputCount(), list->extent().second - s->inputSize().second);
    }
    s->place(t, extent);
    const CellPair sp = s->position();
    if (vqLadderGrid* g = list->grid()) g->fillRow(fp.second + inA.second, sp.second - 1, sp.first);
    // The link stands in the last column of the condition. Its start depends on what the condition
    // is: the row left on the place stack, the previous output's row, or the bottom row of the
    // condition's input.
    const int x = fp.second + inA.second - 1;
    const int ft = f->typeCode();
    int from;
    if (ft == kMpp) {
        if (!popRow(list, from)) return;
    } else if (ft == kConditionOutput) {
        InstructionNode* out = secondOf(f);
        from = out ? out->position().first : fp.first;
    } else {
        // The row is pushed after the output was placed, for the last branch of the fan to pop.
        if (ft == kMps) list->pushPlace(t.first);
        from = pin ? position_.first + containedOutputs - 1 : fp.first + inA.first - 1;
    }
    vertical(from, sp.first, x);
}

void ConditionOutputNode::emitText(int mode)
{
    InstructionNode* f = first();
    InstructionNode* s = second();
    if (!f || !s) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    const int ft = f->typeCode();
    if (mode == 0) {
        if (isPlain(ft)) {
            list->write("LD");
            f->emitText(1);
        } else {
            f->emitText(0);
        }
    } else if (mode == 2) {
        // Brackets are used here whether or not the parallel holds outputs, unlike in a series.
        if (ft == kParallel) {
            bracket(f, "AND(");
        } else if (ft == kSeries || ft >= kConditionOutput) {
            f->emitText(2);
        } else {
            list->write("AND");
            f->emitText(1);
        }
    } else {
        f->emitText(1);
    }
    // The output always follows its condition.
    s->emitText(1);
}

// ---- OutputFanNode ----

void OutputFanNode::build(int a, int childA, int b, int, IList& set)
{
    // adopt() is not used because the second child will be a junction, for which there is no
    // element to find.
    firstChild = childA;
    InstructionNode* f = first();
    JunctionNode* fan = list->junction(b);
    if (!f || !fan || a < 1) {
        // A start junction that could not be had has already said why.
        if (list->status() == 0) list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    addFlags(f->flags);
    list->resetSlot(a);
    // size() and place() therefore look this child up with junction() instead of second().
    secondChild = a;
    // The set is the fan junction's own output list, which changes below.
    IList branches = set;
    containedOutputs = 0;
    for (int i = 0; i < branches.count(); ++i)
        if (InstructionNode* e = list->element(branches.at(i))) containedOutputs += e->outputCount();
    const int in = f->inJunction();
    JunctionNode* inJ = list->junction(in);
    if (!inJ) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    inJ->replaceOutput(f->id, id);
    setInJunction(in);
    setOutJunction(0);
    f->detach();
    // The branches leave the old fan junction before the stack nodes hang each of them from a
    // junction of its own.
    for (int i = 0; i < branches.count(); ++i) fan->removeOutput(branches.at(i));
    if (branches.count() == 0) return;
    // The first branch goes to this node and the rest is handed down the chain. Three branches get
    // an MpsNode, an MrdNode and an MppNode, in that order; two get the first and the last.
    MpsNode* mps = new MpsNode;
    if (!list->append(mps)) return;  // a full list has deleted it
    IList rest = branches;
    rest.remove(branches.at(0));
    mps->build(a, branches.at(0), 0, 0, rest);
}

CellPair OutputFanNode::size()
{
    if (sizeKnown) return cachedSize;
    InstructionNode* f = first();
    JunctionNode* start = list->junction(secondChild);
    if (!f || !start) return cachedSize;
    const CellPair a = f->size(), inA = f->inputSize(), b = start->size(), inB = start->inputSize();
    cachedInputSize = CellPair(maxOf(inA.first, inB.first), inA.second + inB.second);
    // Branches go below outputs held by the condition, so rows add up; otherwise they share its
    // rows. Branches of 3 rows give 4 rows with one such output, but 3 beside a condition of 2
    // rows without any.
    const int rows = f->outputCount() ? f->outputCount() + b.first : maxOf(b.first, a.first);
    cachedSize = CellPair(rows, inA.second + b.second);
    cachedOutputSize = CellPair();
    sizeKnown = 1;
    return cachedSize;
}

void OutputFanNode::place(CellPair& pos, CellPair extent)
{
    InstructionNode* f = first();
    JunctionNode* start = list->junction(secondChild);
    if (!f || !start) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    position_ = pos;
    // The condition goes first: the first branch reads its position to start level with it.
    f->place(position_, extent);
    pos = position_;
    const CellPair inA = f->inputSize();
    CellPair t(position_.first + f->outputCount(), position_.second + inA.second);
    // The condition may end in an output directly or as the last part of a series; in both cases
    // the branches start below that output and need a link up to it.
    bool conditionOutput = f->typeCode() == kConditionOutput;
    if (f->typeCode() == kSeries) {
        InstructionNode* fs = secondOf(f);
        conditionOutput = fs && fs->typeCode() == kConditionOutput;
    }
    if (conditionOutput)
        if (vqLadderGrid* g = list->grid())
            g->fillColumn(f->position().first + f->outputCount() - 1, t.first, t.second - 1);
    start->place(t, extent);
}

// Only the condition is written here. The start junction is pushed last, so the branches follow
// once the condition's text is complete.
void OutputFanNode::emitText(int mode)
{
    InstructionNode* f = first();
    if (!f) {
        list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    const int ft = f->typeCode();
    if (mode == 0) {
        if (isPlain(ft)) {
            list->write("LD");
            f->emitText(1);
        } else {
            f->emitText(0);
        }
    } else if (mode == 2) {
        if (ft == kSeries) {
            f->emitText(2);
        } else if (ft == kParallel) {
            bracket(f, "AND(");
        } else {
            list->write("AND");
            f->emitText(1);
        }
    } else {
        f->emitText(mode);
    }
    // The branches come off the emit stack after this element.
    list->pushOutputs(secondChild);
}

// ---- stack instructions ----

void MpsNode::build(int a, int childA, int, int, IList& set)
{
    start_ = a;
    // Each stack node gets a junction between itself and its branch, so the series pass later
    // joins the two into a SeriesNode with the stack node as its first child. That is why placing
    // a series checks for stack types there.
    const int j = list->newJunction();
    InstructionNode* branch = list->element(childA);
    if (j < 0 || !branch) {
        if (!branch) list->setStatus(vqReverser::kInvalidLogic);
        return;
    }
    list->connect(a, id, j);
    branch->setInJunction(j);
    list->junction(j)->addOutput(branch->id);
    if (set.count() == 0) return;
    // With more than one branch left the next node is an MrdNode, and the last branch gets the
    // MppNode. The cast gives both arms one pointer type.
    MpsNode* next = set.count() > 1 ? static_cast<MpsNode*>(new MrdNode) : new MppNode;
    if (!list->append(next)) return;  // a full list has deleted it
    // For stack nodes this links to the next node of the chain, not to an operand.
    firstChild = next->id;
    IList rest = set;
    const int nextBranch = set.at(0);
    rest.remove(nextBranch);
    next->build(a, nextBranch, 0, 0, rest);
}

// The empty set ends the chain here, whatever set was passed in.
void MppNode::build(int a, int childA, int b, int childB, IList&)
{
    IList none;
    MpsNode::build(a, childA, b, childB, none);
}

void MpsNode::emitText(int)
{
    // A stack instruction needs a line of its own. Text already waiting in the line means a
    // mnemonic was written in front of it, which cannot be expressed.
    if (list->texts().current().length() != 0) {
        list->setStatus(vqReverser::kShortOrReverse);
        return;
    }
    list->write(word());
    list->closeLine();
}
