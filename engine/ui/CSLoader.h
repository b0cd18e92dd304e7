// Layout files (".csb" names): a JSON tree of nodes and widgets with an optional timeline, read
// through the file provider (so scrambled assets work). The format is described in
// docs/layout-format.md.
//
// A missing or malformed file gives null and one log line naming the file and the problem.
// Unknown node types (created as plain nodes) and unknown or ill-typed properties (ignored) are
// logged and are not fatal.
#pragma once
#include <functional>
#include <string>

namespace eng {

class Node;
class Timeline;

class CSLoader {
public:
    // The layout's root node (autoreleased), or null.
    static Node* createNode(const std::string& file);
    // The layout's timeline (autoreleased, not attached); a layout without one gives an empty
    // timeline (duration 0). Null when the file is missing or malformed.
    static Timeline* createTimeline(const std::string& file);
    // Parses text directly; `name` is used in log lines.
    static Node* createNodeFromText(const std::string& text, const std::string& name);
    static Timeline* createTimelineFromText(const std::string& text, const std::string& name);
    // The layout with its timeline attached and playing from frame 0 (an empty timeline when the
    // file has none); `onLast` runs at the last frame of a single play. Null, with a log line,
    // when the layout cannot be read.
    static Node* createPlayingNode(const std::string& file, bool loop,
                                   std::function<void(Node*)> onLast = nullptr);
    // Parsed files are kept; tests that rewrite a file drop them.
    static void purgeCache();
};

} // namespace eng
