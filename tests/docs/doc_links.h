// Checks that the project's Markdown pages point at files that exist.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvo_docs {

// Every relative link and image of README.md and docs/**/*.md under `root`
// whose file (or heading, for "page.md#heading" and "#heading") is missing,
// one line each: "<page>:<line>: <what> <target>". Links with a scheme
// (https:, mailto:) and code (spans and fenced blocks) are not looked at.
std::vector<std::string> BrokenDocLinks(const std::filesystem::path& root);

// The anchor a heading gets: lower case, punctuation dropped, spaces made
// hyphens (letters outside ASCII are kept as they are).
std::string HeadingAnchor(const std::string& heading);

}  // namespace kelvo_docs
