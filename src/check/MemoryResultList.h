// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A result list and labels held in memory, for a check run without windows
// (the command line).

#include <array>
#include <vector>

#include "check/ResultList.h"

namespace tallowin::check {

class MemoryResultList final : public ResultList {
public:
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    Text CellText(int row, int column) const override {
        return Valid(row, column) ? rows_[row][column] : Text();
    }
    void SetCellText(int row, int column, const Text& text) override {
        if (Valid(row, column)) rows_[row][column] = text;
    }
    int AppendRow() override {
        rows_.emplace_back();
        return RowCount() - 1;
    }
    void DeleteAllRows() override {
        rows_.clear();
        selected_ = -1;
    }
    int CurrentSelection() const override { return selected_; }
    void SetCurrentSelection(int row) override { selected_ = row; }
    void ScrollIntoView(int) override {}

private:
    bool Valid(int row, int column) const {
        return row >= 0 && row < RowCount() && column >= 0 && column < kResultColumns;
    }
    std::vector<std::array<Text, kResultColumns>> rows_;
    int selected_ = -1;
};

class MemoryLabel final : public Label {
public:
    Text Caption() const override { return caption_; }
    void SetCaption(const Text& caption) override { caption_ = caption; }

private:
    Text caption_;
};

}  // namespace tallowin::check
