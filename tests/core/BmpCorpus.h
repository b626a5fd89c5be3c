#pragma once
// The public corpus of bitmaps (tests/data/bmpsuite, in the sources; the
// build gives its path as VELMORA_BMPSUITE): its files' paths and its
// manifest.

#include "TestFiles.h"

#include <sstream>
#include <string>
#include <vector>

inline std::string CorpusPath(const std::string& relative)
{
    return std::string(VELMORA_BMPSUITE) + "/" + relative;
}

// The manifest, row by row.
struct TCorpusEntry {
    std::string File;
    std::string Set;
    std::string BitDepth;
    std::vector<std::string> References;
};

inline std::vector<TCorpusEntry> ReadManifest()
{
    const std::vector<unsigned char> bytes = ReadWholeFile(CorpusPath("MANIFEST.tsv"));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<TCorpusEntry> entries;
    std::string line;
    std::getline(in, line);  // column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() < 12)
            continue;
        TCorpusEntry entry{fields[0], fields[1], fields[6], {}};
        std::stringstream refs(fields[11]);
        for (std::string ref; std::getline(refs, ref, '|');) {
            ref.erase(0, ref.find_first_not_of(' '));
            ref.erase(ref.find_last_not_of(' ') + 1);
            if (ref.size() > 4 && ref.substr(ref.size() - 4) == ".png")
                entry.References.push_back(ref);
        }
        entries.push_back(entry);
    }
    return entries;
}
