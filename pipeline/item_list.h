#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pipeline/text_ring.h"

namespace pipeline {

// The ordered texts that all workers share: appended at the back, removed from the front.
using ItemList = TextRing;

// Each list operation below takes ListLock once, for itself alone.

// Number of items in the current list.
std::size_t Count();

// Adds text after the last item of the current list.
void Append(std::string text);

// Removes the oldest item of the current list. Returns false, and changes nothing, when the
// list is already empty (another consumer or a new start got there first).
bool RemoveFirst();

// Makes a new, empty list the current one; the items of the previous list are discarded.
void ReplaceWithEmpty();

// A copy of the current list's items, oldest first.
std::vector<std::string> Snapshot();

// Lets producers run. Nothing ever clears it.
void SetRunFlag();

// Whether producers may go on; false until the first start.
bool ReadRunFlag();

}  // namespace pipeline
