// BulletML pattern documents: parsing from memory, validation, and the per-line parser cache.
//
// libbulletml trusts its input: an empty <wait>, a change without <term>, a <repeat> without
// <times>, a direction that evaluates to infinity or a formula it cannot parse make the runner
// crash or spin. Every document is therefore checked on its parsed XML tree before the library
// builds its own tree from it; a refused document gives no parser (and one log line naming the
// file), so the bullet line that uses it simply fires nothing.
#pragma once
#include <memory>
#include <string>

#include "actors/BulletML.h"

class TiXmlDocument;
class TiXmlElement;

// Checks a BulletML document given as text. On refusal `why` (when given) names the element path
// and the problem, e.g. "bulletml/action[top]/repeat: <repeat> without <times>".
bool validatePattern(const std::string& text, std::string* why = nullptr);

// Checks one formula ("$rand*360", "1+$rank") against the grammar the library accepts.
bool validateFormula(const std::string& formula, std::string* why = nullptr);

// A libbulletml parser built from text in memory. One parser serves every emitter of its bullet
// line and must outlive their runners; the cache below keeps them for the life of the process.
class PatternParser : public BulletMLParserTinyXML {
public:
    ~PatternParser() override;

    // Parses, validates and builds; null (with a log line naming `name`) when refused.
    static PatternParser* createFromText(const std::string& name, const std::string& text);

    // The shared parser of a document read through the file service ("xml/ballblue.xml").
    // Built once per path; a missing or refused document gives null every time (logged once).
    static PatternParser* load(const std::string& path);
    // Drops every cached parser. Only for tests and tools, when no runner is alive any more.
    static void clearCache();

    const std::string& getFileName() const { return file_; }

    // Called by build(): hands the validated document's first element to the tree builder.
    void parse() override;

private:
    explicit PatternParser(const std::string& name);

    std::string file_;
    TiXmlElement* pending_ = nullptr; // root element while build() runs
};
