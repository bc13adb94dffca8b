// Ids of the plug-in's resources and controls, shared by the code and by the
// resource scripts. Plain defines, so that the resource compiler reads them.
#pragma once

// String table: the menu text, then every other text the plug-in shows, so
// that a language library translates all of them. A text with %1, %2 has
// the values put in there.
#define IDS_MENU_TEXT 1
// Message box captions
#define IDS_ERROR_CAPTION 2
#define IDS_WARNING_CAPTION 3
// The driver's and the dialog's messages
#define IDS_BONESETUP_NOT_CORRECT 10
#define IDS_MORE_PARAMETERS_NEEDED 11
#define IDS_WEIGHT_DEFLECTION_TOO_LARGE 12
#define IDS_FRAME_RATE_TOO_HIGH 13
#define IDS_MOTION_CUT_AT_LIMIT 14
#define IDS_SPRING_BONES_MISSING 15
#define IDS_SPRING_BONES_SEPARATOR 16
// The analysis's refusals
#define IDS_FRAME_RATE_TOO_LOW 20
#define IDS_NOT_POSITIVE 21
#define IDS_OUT_OF_RANGE 22
#define IDS_NEGATIVE_DAMPING 23
#define IDS_OVERDAMPED 24
// The time labels by time mode, and the units beside the fields
#define IDS_BEGIN_AT_SMPTE 30
#define IDS_END_AT_SMPTE 31
#define IDS_PERIOD_IN_SMPTE 32
#define IDS_BEGIN_AT_FRAME 33
#define IDS_END_AT_FRAME 34
#define IDS_PERIOD_IN_FRAME 35
#define IDS_BEGIN_AT_CEL 36
#define IDS_END_AT_CEL 37
#define IDS_PERIOD_IN_CEL 38
#define IDS_UNIT_KG 40
#define IDS_UNIT_LB 41
#define IDS_UNIT_N_PER_M 42
#define IDS_UNIT_LBF_PER_FT 43
// The progress bar's phases
#define IDS_CREATE_KEYFRAMES 50
#define IDS_CREATE_CHANNELS 51
// The dialog framework's prompts, at the ids it looks them up by
// (ui/standard_ids.h); the settings dialog checks that the two agree.
#define IDS_ENTER_NUMBER 0xF113
#define IDS_ENTER_NUMBER_RANGE 0xF114

// Dialog templates
#define IDD_SETTINGS 1001
#define IDD_ABOUT 1008

// Bitmaps
#define IDB_SPRING_BOTTOM 1005
#define IDB_SPRING_TOP 1006
#define IDB_ARROW_NEGATIVE 1008
#define IDB_ARROW_POSITIVE 1009

// Settings dialog controls
#define IDC_MASS 1000
#define IDC_SPRING_CONSTANT 1001
#define IDC_WEIGHT_DEFLECTION 1002
#define IDC_DAMPING 1003
#define IDC_BOTTOM 1004
#define IDC_TOP 1005
#define IDC_EXTRA_DEFLECTION 1007
#define IDC_ALL_SPRINGS_SAME 1011
#define IDC_MASTER_LIST 1012
#define IDC_BEGIN_TIME 1013
#define IDC_BEGIN_LABEL 1014
#define IDC_SPRING_SELECT_LABEL 1015
#define IDC_MORE_SPRINGS_GROUP 1016
#define IDC_ABOUT 1017
#define IDC_CONSIDER_WEIGHT 1018
#define IDC_END_TIME 1019
#define IDC_END_LABEL 1020
#define IDC_CALCULATE 1021
#define IDC_MASS_UNIT 1022
#define IDC_SPRING_CONSTANT_UNIT 1025
#define IDC_PERIOD_LABEL 1028
#define IDC_HALF_PERIOD 1029
#define IDC_STOP_AT_ENDTIME 1030
#define IDC_WEIGHT_ARROW 1032
#define IDC_EXTRA_ARROW 1033
#define IDC_MAXIMUM_DEFLECTION 1034
#define IDC_FOLLOW_MASTER 1035
#define IDC_SIDEWAYS_STIFFNESS 1036
#define IDC_SIDEWAYS_LABEL 1037
#define IDC_SIDEWAYS_UNIT 1038
#define IDC_SIDEWAYS_PERIOD_LABEL 1039
#define IDC_SIDEWAYS_HALF_PERIOD 1040

// About box controls
#define IDC_ABOUT_NAME 3013
#define IDC_ABOUT_VERSION 3014
#define IDC_ABOUT_AUTHOR 3015
#define IDC_SEND_EMAIL 3018
#define IDC_CHECK_UPDATE 3019

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
