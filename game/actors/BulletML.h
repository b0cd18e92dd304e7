// The libbulletml headers, in the order they need (its TinyXML parser header relies on the base
// parser being declared first), with the library's use of std::auto_ptr kept quiet.
#pragma once
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <bulletml/bulletmlparser.h>
#include <bulletml/bulletmlparser-tinyxml.h>
#include <bulletml/bulletmlrunner.h>
#include <bulletml/bulletmlrunnerimpl.h>
#include <bulletml/bulletmltree.h>
#pragma GCC diagnostic pop
