// Function blocks: one element from the rail to the rail whose pins are fed by, and feed,
// networks of their own.
#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqNodes.h"

using namespace vqNodeType;

namespace {
// Put on the emit stack below a block's own networks, so that writing them stops there and
// leaves whatever the block's caller still has on the stack.
constexpr int kBlockMark = -1;
}  // namespace

// A pin's number is its place in the list; names past kPins are dropped, so the counts can safely
// bound loops over the pin arrays.
BlockNode::BlockNode(std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs)
{
    for (const char* name : inputs)
        if (inputPinCount < kPins) inputNames[inputPinCount++] = name;
    for (const char* name : outputs)
        if (outputPinCount < kPins) outputNames[outputPinCount++] = name;
}

// Returns the pin number that matches the name exactly, or -1 if the block has no such input.
int BlockNode::inputPinOf(const vqString& name) const
{
    for (int i = 0; i < inputPinCount; ++i)
        if (inputNames[i] == name) return i;
    return -1;
}

// Moves the networks that belong to the block's pins off the rail and into inputNetworks and
// outputNetworks. Without a rail junction there is nothing to claim, and the result is 1 all the
// same.
int BlockNode::reduceInside()
{
    JunctionNode* rail = list ? list->junction(0) : nullptr;
    if (!rail) return 1;
    // The network whose element answers for the pin name and type; it leaves the rail.
    auto take = [&](const vqString& name, int type, int& answer) {
        IList outs = rail->outputs;
        for (int k = 0; k < outs.count(); ++k) {
            InstructionNode* e = list->element(outs.at(k));
            // The block hangs on the rail itself and must not be taken as its own network.
            if (!e || e == this) continue;
            if (int r = e->findByText(name, type)) {
                answer = r;
                rail->removeOutput(e->id);
                rail->removeInput(e->id);
                return int(e->id);
            }
        }
        return 0;
    };
    for (int i = 0; i < inputPinCount; ++i) {
        int answer = 0;
        inputNetworks[i] = take(inputNames[i], kBlockInput, answer);
        // One network may feed several pins but is kept only under the first. If it feeds pins 0
        // and 1, the array becomes {n, 0, 0}, so it is written, measured and placed once; place()
        // finds the connection of pin 1 by searching all the networks.
        for (int j = 0; j < i; ++j)
            if (inputNetworks[i] && inputNetworks[j] == inputNetworks[i]) inputNetworks[i] = 0;
    }
    for (int i = 0; i < outputPinCount; ++i) {
        int answer = 0;
        outputNetworks[i] = take(outputNames[i], kBlockOutput, answer);
        // For outputs the answering element is kept as the pin's connection. The answers for
        // inputs are dropped here, because place() looks those up again.
        if (outputNetworks[i]) outputConnections[i] = answer;
    }
    return 1;
}

void BlockNode::emitText(int)
{
    if (!list) return;
    list->write("BLK   ");
    list->write(text);
    list->closeLine();
    auto writeNetworks = [&](const int32_t* networks) {
        if (!list->emits().push(kBlockMark)) {
            list->setStatus(vqReverser::kTooBig);
            return;
        }
        // Pushed from the last pin to the first, so that the network of pin 0 lies on top of the
        // stack and is written first.
        for (int i = kPins - 1; i >= 0; --i)
            if (networks[i]) list->pushEmit(networks[i]);
        list->emitStack();
        // The mark must come off again, or the caller's own entries would stay hidden beneath it.
        if (list->emits().top() == kBlockMark) list->emits().pop();
    };
    writeNetworks(inputNetworks);
    if (outputConnections[0] || outputConnections[1] || outputConnections[2]) {
        list->write("OUT_BLK");
        list->closeLine();
    }
    writeNetworks(outputNetworks);
    list->write("END_BLK");
    list->closeLine();
}

// Rows are in first and columns in second. The result is cached until a member is negative;
// route(), widen() and layOutOutputs() enlarge the cached value, so later calls return the size
// after routing.
CellPair BlockNode::size()
{
    if (blockSize.first >= 0 && blockSize.second >= 0) return blockSize;
    inputArea = CellPair();
    outputArea = CellPair();
    if (list) {
        for (int i = 0; i < kPins; ++i)
            if (InstructionNode* n = list->element(inputNetworks[i])) {
                CellPair t = n->inputSize();
                // Networks are stacked, none starting above its pin, by the same rule as in
                // place(). Two rows at pin 0 and one at pin 1 give max(0, 0) + 2 = 2, then max(2,
                // 1) + 1 = 3.
                inputArea.first = maxOf(inputArea.first, i) + t.first;
                inputArea.second = maxOf(inputArea.second, t.second);
            }
        for (int i = 0; i < kPins; ++i)
            if (InstructionNode* n = list->element(outputNetworks[i])) {
                // The network's first column is its connection, which stands in the block.
                CellPair t = n->size();
                outputArea.first += t.first;
                outputArea.second = maxOf(outputArea.second, t.second - 1);
            }
    }
    // At least four rows. The two extra columns hold the block and its output connections: inputs
    // 3 wide and an output network 2 wide give 3 + 2 + 1 = 6 columns.
    blockSize = CellPair(maxOf(maxOf(4, inputArea.first), outputArea.first), inputArea.second + 2 + outputArea.second);
    return blockSize;
}

int BlockNode::networkRows(int k, bool output)
{
    InstructionNode* n = list->element(output ? outputNetworks[k] : inputNetworks[k]);
    return n ? n->size().first : 0;
}

// Moves the block one column to the right while pins are being routed. Rows 0 to k are already
// wired, so their wires are extended through the column being left; the other rows are cleared
// there. A k of -1 extends nothing. Returns false once the list has a status other than 0, which
// includes running past the last grid column.
bool BlockNode::shift(int k)
{
    vqLadderGrid* g = list->grid();
    const int b = column();
    for (int r = 0; r < kPins; ++r) {
        InstructionNode* c = list->element(inputConnections[r]);
        if (g) {
            if (c && r <= k) g->fillRow(b, b, r);
            else g->clear(b, r);
        }
        if (c) c->setPosition(CellPair(r, b + 1));
    }
    position_ = CellPair(0, b + 1);
    if (b + 1 >= vqLadderGrid::kColumns) list->setStatus(vqReverser::kBlockPushed);
    return list->status() == 0;
}

// Puts the block at the furthest column reached by an input and wires each network end up to its
// pin's row, shifting the block right when there is no free path.
void BlockNode::route()
{
    vqLadderGrid* g = list->grid();
    // Where each input network ended before the connections were moved to the block.
    CellPair end[kPins];
    int c = 0;
    bool connected = false;
    for (int i = 0; i < kPins; ++i)
        if (InstructionNode* n = list->element(inputConnections[i])) {
            end[i] = n->position();
            // The widest input decides: ends in columns 2 and 4 put the block in column 4.
            c = maxOf(c, end[i].second);
            connected = true;
        }
    for (int i = 0; i < kPins; ++i)
        if (InstructionNode* n = list->element(inputConnections[i])) {
            if (n->position() == CellPair(i, c)) continue;
            if (g) g->clear(end[i].second, end[i].first);
            n->setPosition(CellPair(i, c));
        }
    // Without any connected pin the block stands where its inputs would have ended.
    position_ = CellPair(0, connected ? c : 0);

    int shifts = 0;
    for (int i = 0; i < inputPinCount && i < kPins; ++i) {
        InstructionNode* n = list->element(inputConnections[i]);
        if (!n) {
            const int b = column();
            // An unconnected pin needs a clear cell on its left, or a passing wire would look
            // connected to it.
            if (b > 0 && g && g->findClearRow(b - 1, b - 1, i, i) < 0) {
                ++shifts;
                if (!shift(i - 1)) break;
            }
            continue;
        }
        const int row = end[i].first, from = end[i].second;
        if (row == i) {
            if (g) g->fillRow(from, column() - 1, i);
            continue;
        }
        if (row < i || !g) continue;
        // Fixed before any shift, so each shift adds one more column to the range searched below.
        const int x0 = column() - 1;
        bool stopped = false;
        for (;;) {
            const int b = column();
            int x = g->findClearColumn(i, row - 1, x0, b - 1);
            int y = x >= 0 ? g->findClearRow(x, b - 1, i, 6) : -1;
            if (x >= 0 && y >= 0) {
                // Runs along the network's own row to column x, up to the pin's side, then along
                // the pin's row to the block. An end at row 2, column 3 for pin 1, with x = 3 and
                // the block in column 4, needs only the riser in column 3.
                g->fillRow(from, x, row);
                g->fillColumn(y, row - 1, x);
                g->fillRow(x + 1, b - 1, i);
                // The same network feeds the next pins too.
                for (int j = i + 1; j < kPins && inputConnections[j] == inputConnections[j - 1] + 1; ++j)
                    g->fillColumn(i, j - 1, b - 1);
                break;
            }
            ++shifts;
            if (!shift(i - 1)) {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
    }
    if (shifts) {
        // The shifts are added to the cached size, which was computed before routing.
        blockSize.second += shifts;
        list->growExtent(blockSize.first, blockSize.second);
    }
}

// Places the network of output k with its first cell at the given row, offset columns right of the
// connection column, and wires it to the pin. With the block in column 4, k = 1, offset = 1 and
// row = 3, the network starts in column 6 and the wire runs down that column through rows 1 and 2.
void BlockNode::placeOutput(int k, int offset, int row, CellPair extent)
{
    InstructionNode* n = list->element(outputNetworks[k]);
    if (!n) return;
    const int x = column() + 1 + offset;
    CellPair p(row, x);
    n->place(p, extent);
    if (vqLadderGrid* g = list->grid()) {
        g->fillRow(column() + 2, x, k);
        g->fillColumn(k, row - 1, x);
    }
}

// Makes room for an output moved right by offset. It only ever grows the block, and refreshes the
// caller's extent so that the next placement uses the new limits. In column 3, a network 2 wide
// with offset 1 needs 3 + 1 + 2 + 1 = 7 columns.
void BlockNode::widen(int k, int offset, CellPair& extent)
{
    InstructionNode* n = list->element(outputNetworks[k]);
    const int width = n ? n->size().second : 0;
    const int columns = column() + offset + width + 1;
    if (columns > blockSize.second) {
        blockSize.second = columns;
        list->growExtent(blockSize.first, blockSize.second);
        extent = list->extent();
    }
}

// Wipes everything right of the block's column and draws the block again. Outputs placed before
// this are lost from the grid, so the caller must place them again.
void BlockNode::redraw()
{
    vqLadderGrid* g = list->grid();
    if (!g) return;
    g->erase(column() + 1, 0, vqLadderGrid::kColumns - 1, vqLadderGrid::kRows - 1);
    placeCell();
}

// Places the outputs from top to bottom, each below the rows of the one before. Whether a network
// branches downward next to the block is known only after drawing it, so it is placed, checked,
// and if needed moved right and placed again.
void BlockNode::layOutOutputs(CellPair& extent)
{
    vqLadderGrid* g = list->grid();
    const bool has[3] = {list->element(outputNetworks[0]) != nullptr, list->element(outputNetworks[1]) != nullptr,
                         list->element(outputNetworks[2]) != nullptr};
    auto downAt = [&](int x, int y) {
        const vqGridNode* c = g ? g->cell(x, y) : nullptr;
        return c && c->down;
    };
    const int b = column();
    int o0 = 0, o1 = 0, w1 = 1, w2 = 2;
    if (has[0]) {
        placeOutput(0, o0, 0, extent);
        // A branch going down directly beside the block would run into the next pin's row, so the
        // network moves one column right.
        if (downAt(b + 1, 0) && outputPinCount > 1) {
            o0 = 1;
            widen(0, 1, extent);
            redraw();
            placeOutput(0, o0, 0, extent);
        }
    }
    if (has[1]) {
        if (has[0]) w1 = maxOf(1, networkRows(0, true));
        if (has[0] && downAt(b + 2, 0) && outputPinCount != 2) {
            o0 += 1;
            widen(0, o0, extent);
            redraw();
            placeOutput(0, o0, 0, extent);
        }
        // Network 1 starts lower than its pin, so its wire down moves one column right and leaves
        // the first column to pin 2.
        if (w1 != 1 && outputPinCount != 2) {
            o1 = 1;
            widen(1, 1, extent);
        }
        placeOutput(1, o1, w1, extent);
        if (downAt(b + 1, 1) && outputPinCount != 2) {
            o1 += 1;
            widen(1, o1, extent);
            redraw();
            // redraw() has also erased network 0, so both are placed again.
            if (has[0]) placeOutput(0, o0, 0, extent);
            placeOutput(1, o1, w1, extent);
        }
    }
    if (has[2]) {
        // The first free row below the networks above: with 2 rows at pin 0 and 1 at pin 1, w1 = 2
        // and w2 = 3.
        if (has[1]) w2 = maxOf(2, w1 + networkRows(1, true));
        else if (has[0]) w2 = maxOf(2, networkRows(0, true));
        placeOutput(2, 0, w2, extent);
    }
    int lowest = -1;
    if (has[2]) lowest = w2 + networkRows(2, true);
    else if (has[1]) lowest = w1 + networkRows(1, true);
    else if (has[0]) lowest = networkRows(0, true);
    if (lowest > blockSize.first) blockSize.first = lowest;
}

void BlockNode::place(CellPair&, CellPair extent)
{
    if (!list) return;
    // Must come first: it fills inputArea, used for the extents below, and blockSize, which
    // route() and the outputs then enlarge.
    size();
    // Each pin's connection is found in the networks that feed the block.
    for (int i = 0; i < kPins; ++i) {
        inputConnections[i] = 0;
        if (i >= inputPinCount) continue;
        for (int k = 0; k < kPins && !inputConnections[i]; ++k)
            if (InstructionNode* n = list->element(inputNetworks[k]))
                inputConnections[i] = n->findByText(inputNames[i], kBlockInput);
    }
    // The input networks stand left of the block, top down, none above its own pin.
    int row = 0, height = 0;
    for (int i = 0; i < kPins; ++i)
        if (InstructionNode* n = list->element(inputNetworks[i])) {
            row = maxOf(i, row + height);
            CellPair p(row, 0);
            n->place(p, CellPair(inputArea.first, maxOf(inputArea.second + 1, i)));
            height = n->inputSize().first;
        }
    route();
    // After a failed route the column is not usable, so nothing more is drawn.
    if (list->status() != 0) return;
    placeCell();
    for (int i = 0; i < kPins; ++i)
        if (InstructionNode* c = list->element(inputConnections[i])) c->setPosition(CellPair(i, column()));
    layOutOutputs(extent);
    // Done after the outputs are laid out, since placing their networks can set these positions
    // too.
    for (int i = 0; i < kPins; ++i)
        if (InstructionNode* c = list->element(outputConnections[i]))
            c->setPosition(CellPair(position_.first + i, column() + 1));
    if (column() == 9) list->setStatus(vqReverser::kBlockPushed);
}
