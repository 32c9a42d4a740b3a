// The CD-XA entry of a directory record's system use area: whether a
// file's sectors are Mode 2 Form 2, read 2324 bytes each.
#pragma once

class CNode;
class CDisc;

// Makes a file that its record marks Form 2 read as Form 2 when the
// subheader of one of its first sectors says so too: ceil(length / 2048)
// sectors of 2324 bytes each, Form 1 sectors among them included. Other
// files are left as they are.
void ApplyXaForm(CNode& file, const unsigned char* pRecord, CDisc& disc);
