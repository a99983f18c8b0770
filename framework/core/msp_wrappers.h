#pragma once
// Thin wrappers of adapter-library calls that throw msp::rtl_error on failure, with a
// context naming the call and its arguments.

#include "framework/core/msp_error.h"

#include "varnix3.h"

namespace msp {

int Startup();
int GetNumberOfDevices();
int GetDeviceInfoEx(int dev_no, msp_DeviceInfoEx* record);
int WriteReg(int handle, unsigned char reg, unsigned short value);
unsigned short ReadReg(int handle, unsigned char reg);
int WriteRamW(int handle, unsigned short address, unsigned short value);
unsigned short ReadRamW(int handle, unsigned short address);
int WriteRamBLK(int handle, unsigned short address, const unsigned short* words, unsigned short count);
int ReadRamBLK(int handle, unsigned short address, unsigned short* words, unsigned short count);

} // namespace msp
