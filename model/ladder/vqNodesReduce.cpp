// Reduction: the junctions merge the network, series, parallel, conditions with their outputs
// and output fans, until the rail has a single composite element. Every merge appends a node,
// so the slots bound the work even for a network that never settles.
#include "model/ladder/vqNodes.h"

using namespace vqNodeType;

namespace {

// The composite of type T made from the arguments, or null when the list is full (status 12).
template <class T> T* makeComposite(NodeList* list, int a, int childA, int b, int childB)
{
    T* c = new T;
    if (!list->append(c)) return nullptr;  // a full list has deleted it
    c->build(a, childA, b, childB, list->sharedSet());
    return c;
}

int passOf(InstructionNode* e, int pass, IList& path)
{
    switch (pass) {
    case 1: return e->reducePass1(path);
    case 2: return e->reducePass2(path);
    case 3: return e->reducePass3(path);
    case 4: return e->reducePass4(path);
    default: return e->reducePass5(path);
    }
}

}  // namespace

// ---- JunctionNode passes ----

bool JunctionNode::enterPath(IList& path)
{
    if (!list) return false;
    // Coming back to a junction already on the path: the current flows backwards.
    if (id > 0 && path.find(id) >= 0) {
        list->setStatus(vqReverser::kShortOrReverse);
        return false;
    }
    if (path.add(id)) {
        list->setStatus(vqReverser::kTooBig);
        return false;
    }
    return true;
}

int JunctionNode::walkPass(int pass, IList& path)
{
    if (!enterPath(path)) return 0;
    ++visits;
    int r = pass == 1 ? mergeSeries() : pass == 2 ? mergeParallel() : mergeWithRail();
    // A junction's outputs are walked only once every input has reached it.
    if (r == 0 && visits >= numInputs() && list->status() == 0) {
        for (int i = 0; i < outputs.count() && r == 0 && list->status() == 0; ++i) {
            InstructionNode* e = list->element(outputs.at(i));
            if (!e || e->isOutput()) continue;
            r = passOf(e, pass, path);
            if (r && i < firstProgress) firstProgress = i;
        }
    }
    path.remove(id);
    return r;
}

int JunctionNode::reducePass1(IList& path) { return walkPass(1, path); }

int JunctionNode::reducePass2(IList& path) { return walkPass(2, path); }

int JunctionNode::reducePass5(IList& path) { return walkPass(5, path); }

int JunctionNode::reducePass3(IList& path)
{
    if (!enterPath(path)) return 0;
    ++visits;
    if (visits >= numInputs() && list->status() == 0) {
        for (int i = 0; i < outputs.count() && list->status() == 0; ++i) {
            InstructionNode* e = list->element(outputs.at(i));
            if (!e) continue;
            int r = e->reducePass3(path);
            if (r && i < firstProgress) firstProgress = i;
            if (r) {
                path.remove(id);
                return r;
            }
        }
    }
    int r = mergeOutputBranch();
    path.remove(id);
    return r;
}

int JunctionNode::reducePass4(IList& path)
{
    if (!enterPath(path)) return 0;
    int r = mergeOutputs(0);
    if (r == 0 && list->status() == 0) {
        // An element that leaves and comes back to the same junction is a loop; only a block
        // or a fan may do that.
        if (!isRail())
            for (int i = 0; i < inputs.count(); ++i)
                for (int k = 0; k < outputs.count(); ++k) {
                    if (inputs.at(i) != outputs.at(k)) continue;
                    ReverserNode* n = list->at(inputs.at(i));
                    const int t = n ? n->typeCode() : 0;
                    if ((t >= kBlock && t <= kLastBlock) || t == kOutputFan) continue;
                    list->setStatus(vqReverser::kShort);
                    path.remove(id);
                    return 0;
                }
        // Every output is walked, also after one of them merged; merged children have
        // been unlinked and walk no further.
        IList walk = outputs;
        for (int i = 0; i < walk.count() && list->status() == 0; ++i)
            if (InstructionNode* e = list->element(walk.at(i)))
                if (e->reducePass4(path) == 1) r = 1;
    }
    path.remove(id);
    return r;
}

// ---- merge rules ----

int JunctionNode::mergeSeries()
{
    if (isRail() || numInputs() != 1 || numOutputs() != 1) return 0;
    InstructionNode* in = list->element(inputs.at(0));
    InstructionNode* out = list->element(outputs.at(0));
    if (!in || !out || out->isOutput()) return 0;
    return makeComposite<SeriesNode>(list, 0, in->id, id, out->id) ? 1 : 0;
}

int JunctionNode::mergeParallel()
{
    IList far;      // far junctions in the order first reached
    IList reacher;  // the output that reached each first
    for (int i = 0; i < outputs.count(); ++i) {
        InstructionNode* e = list->element(outputs.at(i));
        if (!e) continue;
        const int j = e->outJunction();
        if (j == 0) continue;
        const int k = far.find(j);
        if (k < 0) {
            if (far.add(j) || reacher.add(e->id)) {
                list->setStatus(vqReverser::kTooBig);
                return 0;
            }
            continue;
        }
        InstructionNode* first = list->element(reacher.at(k));
        if (!first) continue;
        if (first->typeCode() == kWire) {
            list->setStatus(vqReverser::kShort);
            continue;
        }
        if (first->outputCount() == 0 || isRail())
            return makeComposite<ParallelNode>(list, id, first->id, j, e->id) ? 1 : 0;
        // Two branches that both hold outputs end at one junction.
        list->setStatus(vqReverser::kShortOrReverse);
    }
    return 0;
}

int RailNode::mergeParallel()
{
    if (int r = JunctionNode::mergeParallel()) return r;
    if (!list || id == 0 || list->status() != 0) return 0;
    JunctionNode* main = list->junction(0);
    for (int i = 0; i < outputs.count(); ++i) {
        InstructionNode* own = list->element(outputs.at(i));
        if (!own || own->outJunction() == 0) continue;
        for (int k = 0; k < main->outputs.count(); ++k) {
            InstructionNode* other = list->element(main->outputs.at(k));
            if (!other || other->outJunction() != own->outJunction()) continue;
            main->removeOutput(other->id);
            other->setInJunction(id);
            if (addOutput(other->id)) return 0;
            return makeComposite<ParallelNode>(list, id, own->id, own->outJunction(), other->id) ? 1 : 0;
        }
    }
    return 0;
}

int JunctionNode::mergeOutputBranch()
{
    if (isRail() || numInputs() != 1) return 0;
    InstructionNode* in = list->element(inputs.at(0));
    if (!in) return 0;
    for (int i = 0; i < outputs.count() && i < firstProgress; ++i) {
        InstructionNode* e = list->element(outputs.at(i));
        if (e && e->isOutput()) return makeComposite<ConditionOutputNode>(list, 0, in->id, id, e->id) ? 1 : 0;
    }
    return 0;
}

int JunctionNode::mergeOutputs(int force)
{
    if (isRail() || numOutputs() < 2 || numInputs() != 1) return 0;
    if (!force)
        for (int i = 0; i < outputs.count(); ++i) {
            InstructionNode* e = list->element(outputs.at(i));
            if (!e || e->typeCode() < kCoil || e->outputCount() == 0) return 0;
        }
    InstructionNode* in = list->element(inputs.at(0));
    if (!in) return 0;
    OutputFanNode* fan = new OutputFanNode;
    if (!list->append(fan)) return 0;  // a full list has deleted it
    const int start = list->newJunction();
    fan->build(start, in->id, id, 0, outputs);
    // The branches now hang from the fan's own start: reduce them there.
    if (list->status() == 0) list->reduce(fan->secondChild);
    return 1;
}

int JunctionNode::mergeWithRail()
{
    if (isRail()) return 0;
    JunctionNode* rail = list->junction(0);
    for (int i = 0; i < outputs.count(); ++i) {
        InstructionNode* e = list->element(outputs.at(i));
        if (!e || e->outJunction() == 0) continue;
        for (int k = 0; k < rail->outputs.count(); ++k) {
            InstructionNode* r = list->element(rail->outputs.at(k));
            if (r && r->outJunction() == e->outJunction()) {
                mergeOutputs(1);
                return 1;
            }
        }
    }
    return 0;
}

// ---- NodeList ----

void NodeList::reduce(int start)
{
    ReverserNode* s = at(start);
    if (!s || start > kLastJunction) {
        status_ = vqReverser::kInvalidLogic;
        return;
    }
    IList path;
    while (status_ == 0) {
        const int before = nextFree_;
        int r;
        do {
            for (ReverserNode* n : nodes_)
                if (n) n->setVisits(0);
            path.clear();
            r = s->reducePass1(path);
        } while (r == 1 && status_ == 0);
        for (int pass = 2; pass <= 5 && r == 0 && status_ == 0; ++pass) {
            path.clear();
            switch (pass) {
            case 2: r = s->reducePass2(path); break;
            case 3: r = s->reducePass3(path); break;
            case 4: r = s->reducePass4(path); break;
            default: r = s->reducePass5(path); break;
            }
        }
        // A pass that says it merged must have made something, or it would say so forever.
        if (r != 0 && nextFree_ == before && status_ == 0) status_ = vqReverser::kInvalidLogic;
        if (r != 1) break;
    }
    if (status_ == 0) s->reduceInside();
    if (start == 0 && status_ == 0) {
        if (countLinkedJunctions()) status_ = vqReverser::kInvalidLogic;
        else if (junction(0)->numOutputs() > 1) status_ = vqReverser::kNotUnique;
    }
}
