// An output file that appears under its final name only when it is complete.
//
// The content is written to a temporary file in the final file's own
// directory (so the last step is a rename on one file system, which either
// happens whole or not at all); anything that ends the program before
// Commit, including SIGINT, SIGTERM and SIGHUP, removes the temporary file.
#ifndef KOBENC_TOOLS_STAGED_OUTPUT_H
#define KOBENC_TOOLS_STAGED_OUTPUT_H

#include <string>

class StagedOutput {
public:
    explicit StagedOutput(std::string finalPath);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Creates the empty temporary file; on failure returns false with the
    // platform's reason in `reason`.
    bool Create(std::string& reason);
    // Moves the temporary file to the final name, replacing any file there.
    bool Commit(std::string& reason);
    // Removes the temporary file; nothing appears under the final name.
    void Discard();

    const std::string& FinalPath() const { return finalPath; }
    const char* TempPath() const;
    // Bytes written so far to the temporary file, -1 when it is gone.
    long long TempSize() const;

private:
    std::string finalPath;
    int slot = -1;
};

#endif
