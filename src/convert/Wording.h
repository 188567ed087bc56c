// The words of every fault: the one place where a typed fault
// (platform/Message.h) becomes the text that the dialog and qzconv show.
// Only those two edges call it; every layer below gives its faults as
// values. The dialog keeps the device's texts; what qzconv adds of its own
// (the refusals of a slip of the command line) it words itself. Linked in,
// describe is the wording that show() (platform/Message.h) uses.
#pragma once

#include <string>

#include "platform/Message.h"

namespace qz {

// The message of `fault`:
//   cantRead        the file-failure text of its cause ("%1 was not found.")
//   cantCreate      "Can't open File" (on Windows a sharing violation named);
//                   on a PC followed by ":\n" and fileCauseText:
//                   "Can't open File:\nC:\Navi\Favorites.dat is read-only."
//                   (qzconv shows it on one line, after the colon)
//   writeFailed     "Error Writing File"
//   storeFormat     "Unerwartetes DatenFormat"
//   storeType       "Unerwarteter DatenTyp"
//   storeComponent  "Unerwarteter DatenTyp TAG,QUALIFIER"
//   line            "Line N: ...; nothing was written." (see lineFaultText
//                   in convert/Import.h for every form)
//   storeAsInput    "FILE is a store file, not a text file; nothing was written."
//   notAStore       "FILE is not a store file; nothing was written (--force
//                   replaces it)."
//   noRecords       "FILE holds no records; the store file was left as it
//                   was (--allow-empty empties it)."
//   emptyExport     "STORE holds no records; TARGET was left as it was
//                   (--allow-empty empties it)."
//   usage           its reason (qzconv adds its usage)
//   mapFile         a map file's refusal (exchange/Gpx.h lists the texts)
//   mapExport       the map export's fault, naming the file:
//                   "STORE: record N does not decode (WHY); nothing was
//                   written.", "... ; MAP holds the records before it."
//   outOfMemory     "Out of memory."
//   internal        "Internal application error."
//   worded          its own text
std::u16string describe(const Fault& fault);

// The file and the cause of a failure, as a PC tells them after the
// device's text: "C:\Navi\Favorites.dat is read-only.", "~/navi/AddressBook.csv
// is a folder.", "The folder of D:\x\AddressBook.csv does not exist.", or the
// cause's own sentence ("Access to ... was denied.").
struct FileFailure;
std::u16string fileCauseText(const FileFailure& failure);

// The message of `fault` on the command line: describe's, and for a store
// file that could not be written, the system's cause after it ("Error
// Writing File: Disk full while accessing Favorites.dat.").
std::u16string describeWithCause(const Fault& fault);

// The message of the outcome's fault; empty when it is done.
std::u16string describe(const Outcome& outcome);

}  // namespace qz
