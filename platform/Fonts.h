#pragma once

// Layouts name Windows fonts ("宋体", "新宋体"); a Song-style CJK font from
// Debian stands in, so that a half-width character is half an em wide.
void SubstituteWindowsFonts();
