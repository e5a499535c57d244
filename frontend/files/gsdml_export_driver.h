// export_gsdml: the handler of the PROFINET-IO page's button 1011
// ("生成GSDML文件"). On the user-interface thread: "GSDML start...", the
// page stores, the document (export/gsdml_document.h) from the image, the
// file "GSDML-V2.35-QUARVEL-<name>[-<code>]-<yyyymmdd>.xml" in the data
// folder through an atomic replace, its status text ("<path> OK", "GSDML
// Open Failed", or why the document could not be made), and then the image
// saved as "<coded name>.dev" in the data folder whether or not the
// description was written.
#pragma once

class quar_dev_profi_io;

void export_gsdml(quar_dev_profi_io& page);
