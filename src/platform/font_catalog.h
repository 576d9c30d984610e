// The face catalogue behind the font backend: which font file serves a family name, and which
// families are installed. Native builds ask fontconfig; the browser build knows the faces that
// ship with its page.
#pragma once
#include <string>

// The file and face index that serve `family` (UTF-8; "" for the default Japanese face), bold or
// regular; false when nothing scalable is found. A face without Japanese coverage is passed over
// for the best Japanese one, as the Windows font mapper puts the Shift-JIS character set before
// the face name.
bool font_catalog_match(const std::string& family, bool bold, std::string& file, int& index);
// Frees the catalogue's state; it is rebuilt when asked again.
void font_catalog_shutdown();
