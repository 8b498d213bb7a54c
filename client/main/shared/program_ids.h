// Resource ids of the texts that the whole main program uses, its start-up
// and its features alike: engine and system failures, the product's name,
// the updater's title, the activity log's "Excluded" and the
// pest-information site.
#pragma once

// The engine objects.
#define IDS_ENGINE_NOT_INSTALLED 127
#define IDS_SCANNER_INIT_FAILED 129
#define IDS_EXTERMINATOR_INIT_FAILED 131
#define IDS_EXCLUDER_INIT_FAILED 133
// What mends definitions that do not load, after the failure's own message.
#define IDS_DEFINITIONS_REMEDY 3302
#define IDS_UNKNOWN 57606
// A cleaning, excluding or restoring step that failed for want of resources.
#define IDS_SCAN_INTERNAL_ERROR 342

// The system.
#define IDS_THREAD_FAILED 335
#define IDS_NO_APPDATA_FOLDER 61209
#define IDS_COMPANY_FOLDER 61210
#define IDS_PRODUCT_FOLDER 61211

// The program's dialogs: their background colour and title.
#define IDS_DIALOG_BACKGROUND 235
#define IDS_PRODUCT_NAME 250

// The updater's window title, by which the program finds it.
#define IDS_UPDATER_TITLE 61213

// The activity log's action when the user excludes something.
#define IDS_ACTION_EXCLUDED 337

// The pest-information site's built-in address.
#define IDS_PEST_INFO_SITE 169
