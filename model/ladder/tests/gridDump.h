#pragma once
// A grid as text, one string a row: each cell's graphic code, "|" after it when a vertical
// link goes down from it, and the cell's label in brackets where it has one. Rows that are
// empty at the end are left off.
#include <string>
#include <vector>

#include "model/ladder/vqLadderGrid.h"

inline std::vector<std::string> dumpGrid(const vqLadderGrid& grid, bool labels = false)
{
    std::vector<std::string> rows;
    for (int y = 0; y < vqLadderGrid::kRows; ++y) {
        std::string row;
        for (int x = 0; x < vqLadderGrid::kColumns; ++x) {
            const vqGridNode* c = grid.cell(x, y);
            if (x) row += ' ';
            row += std::to_string(c->code);
            if (c->down) row += '|';
            if (labels && c->code != 0 && c->code != 6 && c->label.length() && grid.Left(x, y) == x)
                row += "[" + std::string(static_cast<const char*>(c->label)) + "]";
        }
        rows.push_back(row);
    }
    const std::string blank = "0 0 0 0 0 0 0 0 0 0 0";
    while (!rows.empty() && rows.back() == blank) rows.pop_back();
    return rows;
}
