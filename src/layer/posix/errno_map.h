// errno values to the system error codes the program reports.
#pragma once

int CodeFromErrno(int error);
// As CodeFromErrno, but ENOENT is 3 when a directory along hostPath is missing, and EEXIST is
// 183 when hostPath names a directory.
int PathErrorCode(int error, const char* hostPath);
