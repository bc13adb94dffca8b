// Ids of the plug-in's resources and controls, shared by the code and by the
// resource scripts. Plain defines, so that the resource compiler reads them.
#pragma once

// String table
#define IDS_MENU_TEXT 1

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

// About box controls
#define IDC_ABOUT_NAME 3013
#define IDC_ABOUT_VERSION 3014
#define IDC_ABOUT_AUTHOR 3015
#define IDC_SEND_EMAIL 3018
#define IDC_CHECK_UPDATE 3019

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
