// Copying one file so that the copy is known to be whole: copied in blocks
// (by the kernel where the file system can, each block started for the
// disk at once), flushed to the disk, and its size checked against the
// source's before the copy counts as done. The history copies and the closing's
// snapshot both go through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

inline constexpr std::size_t kHistoryBlockSize = 512000;

// Copies the file-system path `from` to `to` (created or replaced) in blocks
// of `block_size` bytes; `on_block` (when set) is called after each block.
// Returns the bytes copied. Raises std::runtime_error on any read, write,
// flush or size failure (the partial target is then removed).
uint64_t CopyFileDurably(const std::string& from, const std::string& to, std::size_t block_size = kHistoryBlockSize,
                         const std::function<void()>& on_block = {});
