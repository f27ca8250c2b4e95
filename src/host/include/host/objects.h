// The OBJT chunk loader and the objects' preparation step of the game start.
#pragma once

struct ChunkView;

// Reads every object record of the chunk into a new object table (the header's version picks
// the record layout). Every offset and count is checked against the file, and a parent chain
// that loops is refused: false, reported as a bad chunk, the table left as it was.
bool Object_Load(const ChunkView& chunk);
// Prints "Preparing %d objects:" with the object count (the preparation ran at load).
bool Object_Prepare();
