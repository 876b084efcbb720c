import time
t = time.process_time()
s = 0
for i in range(1, 10000001):
    s = s + i
print(time.process_time() - t, s)
