// The program's erasure reports behind the worker's report interface: reports::ErasureReport, in the
// report component's form when the component can be made, else the program's own XML text with the
// combined file "all.xml".
#pragma once

#include "shredding/erasure_report_writer.h"

namespace shredding {

// A factory that makes one reports::ErasureReport per job.
ReportWriterFactory ProgramReportWriters();

}  // namespace shredding
