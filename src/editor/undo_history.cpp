/*
 * Keeps editor states as strings: past holds older states, current the one shown, future the
 * states undone. record moves current into past and clears future; undo and redo shift one state
 * at a time between the stacks through current.
 */
#include "editor/undo_history.h"

#include <utility>

namespace kantholz::editor {

void UndoHistory::reset(std::string now) {
  past.clear();
  future.clear();
  current = std::move(now);
}

bool UndoHistory::record(std::string now) {
  // Nothing is recorded while current is empty or when the state has not changed, and the return
  // value tells the caller which happened.
  if (current.empty() || now == current) return false;
  past.push_back(std::move(current));
  // Past keeps at most kHistoryLimit entries by dropping the oldest.
  if (past.size() > kHistoryLimit) past.erase(past.begin());
  current = std::move(now);
  future.clear();
  return true;
}

// Takes over the earlier history's past plus its current state as its own past, leaving its own
// current and future untouched.
void UndoHistory::follow(UndoHistory earlier) {
  past = std::move(earlier.past);
  past.push_back(std::move(earlier.current));
  if (past.size() > kHistoryLimit) past.erase(past.begin());
}

std::optional<std::string> UndoHistory::undo() {
  if (past.empty()) return std::nullopt;
  std::string entry = std::move(past.back());
  past.pop_back();
  future.push_back(std::move(current));
  current = entry;
  return entry;
}

std::optional<std::string> UndoHistory::redo() {
  if (future.empty()) return std::nullopt;
  std::string entry = std::move(future.back());
  future.pop_back();
  past.push_back(std::move(current));
  current = entry;
  return entry;
}

}  // namespace kantholz::editor
