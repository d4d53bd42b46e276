#pragma once

#include "app/document/project.h"

// The document's fields for tests that build a state no edit would make (a wrong file name, stale
// results) or read it as the code under test left it.
struct ProjectTestAccess
{
    static Project::Contents& contents(Project& p) { return p.contents; }
    static QString& fileName(Project& p) { return p.file; }
    static bool& modified(Project& p) { return p.unsaved; }
};
